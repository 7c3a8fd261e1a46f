// velmorane-cli listen [--bind ADDRESS] [--port P]... [--seconds N]: plays the simulator.
// Receives on the given ports (by default every port the simulator listens on) and prints, once
// a second and per port, the datagrams per second, their sizes, and for the datagrams this
// program sends a few of their values by name.
#include <atomic>
#include <cmath>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "command_support.h"
#include "commands.h"
#include "core/endpoint.h"
#include "core/platform/udp.h"

namespace velmorane::cli {

namespace {

using Clock = std::chrono::steady_clock;

// What one port received since the last report.
struct PortReport {
    std::uint16_t port = 0;
    std::map<std::size_t, unsigned> count_by_size;
    std::map<std::size_t, std::string> last_by_size;

    void add(std::string bytes) {
        ++count_by_size[bytes.size()];
        last_by_size[bytes.size()] = std::move(bytes);
    }

    // "PORT: N/s, SIZE bytes xN | GAME: NAME=VALUE ..."
    std::string line(double seconds) const {
        unsigned total = 0;
        for (const auto& [size, count] : count_by_size) total += count;
        std::ostringstream out;
        out << port << ": " << std::lround(total / seconds) << "/s";
        const char* separator = ", ";
        for (const auto& [size, count] : count_by_size) {
            out << separator << size << " bytes x" << count;
            separator = " + ";
        }
        for (const auto& [size, bytes] : last_by_size)
            if (const auto values = describe_datagram(port, bytes)) out << " | " << *values;
        return out.str();
    }
};

std::vector<std::uint16_t> ports_option(const Arguments& arguments) {
    std::vector<std::uint16_t> ports;
    const auto it = arguments.options.find("--port");
    if (it == arguments.options.end()) {
        for (const auto& p : simulator_ports()) ports.push_back(p.port);
        return ports;
    }
    for (const std::string& text : it->second) {
        const auto value = parse_number(text);
        if (!value || *value != std::floor(*value) || *value < 1 || *value > 65535)
            throw std::invalid_argument("--port needs a port number, not '" + text + "'");
        ports.push_back(static_cast<std::uint16_t>(*value));
    }
    return ports;
}

}  // namespace

int run_listen(const std::vector<std::string>& args) {
    Arguments arguments;
    std::optional<std::chrono::milliseconds> seconds;
    std::vector<std::uint16_t> ports;
    try {
        arguments = parse_arguments(args, {"--bind", "--port", "--seconds"});
        seconds = seconds_option(arguments);
        ports = ports_option(arguments);
        if (!arguments.positional.empty()) throw std::invalid_argument("unexpected " + arguments.positional[0]);
    } catch (const std::invalid_argument& e) {
        std::cerr << "velmorane-cli listen: " << e.what()
                  << "\nusage: velmorane-cli listen [--bind ADDRESS] [--port P]... [--seconds N]" << std::endl;
        return 2;
    }
    const auto bind = arguments.options.count("--bind") ? arguments.options.at("--bind").back() : "0.0.0.0";

    std::vector<platform::UdpReceiver> receivers;
    try {
        for (std::uint16_t port : ports) receivers.emplace_back(bind, port);
    } catch (const std::exception& e) {
        std::cerr << "velmorane-cli listen: " << e.what() << std::endl;
        return 1;
    }

    watch_stop_signals();
    std::mutex mutex;
    std::vector<PortReport> reports(ports.size());
    for (std::size_t i = 0; i < ports.size(); ++i) reports[i].port = ports[i];
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < receivers.size(); ++i)
        threads.emplace_back([&, i] {
            while (!done)
                if (auto d = receivers[i].receive(std::chrono::milliseconds(250))) {
                    std::lock_guard<std::mutex> lock(mutex);
                    reports[i].add(std::move(d->bytes));
                }
        });

    std::cout << "Listening on " << bind << ", ports";
    for (std::uint16_t port : ports) std::cout << ' ' << port;
    std::cout << std::endl;

    // A report every second, until the user stops the command or its time is up.
    const auto end = seconds ? Clock::now() + *seconds : Clock::time_point::max();
    auto since = Clock::now();
    for (bool stopped = false; !stopped && Clock::now() < end;) {
        stopped = wait_for_stop(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::min(since + std::chrono::seconds(1), end) - Clock::now()));
        const auto now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - since).count();
        if (elapsed < 0.1) break;  // stopped just after a report
        since = now;
        std::lock_guard<std::mutex> lock(mutex);
        bool any = false;
        for (auto& report : reports) {
            if (report.count_by_size.empty()) continue;
            std::cout << report.line(elapsed) << '\n';
            report.count_by_size.clear();
            report.last_by_size.clear();
            any = true;
        }
        if (!any) std::cout << "no datagram\n";
        std::cout << std::flush;
    }
    done = true;
    for (auto& t : threads) t.join();
    return 0;
}

}  // namespace velmorane::cli
