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
#include "core/platform/udp.h"
#include "core/sync/datagrams.h"
#include "core/sync/endpoint.h"

namespace velmorane::cli {

namespace {

using Clock = std::chrono::steady_clock;

// The values shown for each game's datagram.
const std::map<std::string, std::vector<const char*>>& shown_values() {
    static const std::map<std::string, std::vector<const char*>> shown{
        {sync::acc_datagram().game, {"packetId", "gear", "rpm", "speed", "steerAngle", "heading", "pitch", "roll"}},
        {sync::iracing_datagram().game, {"Gear", "RPM", "Speed", "Pitch", "Roll", "Yaw"}},
        {sync::r3e_datagram().game,
         {"VersionMajor", "VersionMinor", "GamePaused", "Gear", "CarSpeed", "EngineRps", "PositionX"}},
        {sync::fs_datagram().game,
         {"PLANE_PITCH_DEGREES", "PLANE_BANK_DEGREES", "ACCELERATION_BODY_X", "ACCELERATION_BODY_Y",
          "ACCELERATION_BODY_Z"}},
        {sync::rf2_datagram().game,
         {"mGamePhase", "pitch", "roll", "yaw", "mLocalAccel.z", "mLocalAccel.x", "mLocalAccel.y", "mLocalVel.x",
          "mLocalVel.y", "mLocalVel.z"}},
    };
    return shown;
}

std::string decoded(const sync::DatagramLayout& layout, const std::string& bytes) {
    std::ostringstream out;
    out << layout.game << ":";
    const auto* data = reinterpret_cast<const std::byte*>(bytes.data());
    for (const char* name : shown_values().at(layout.game))
        if (const sync::Field* field = layout.find(name)) out << ' ' << name << '=' << sync::read_value(data, *field);
    return out.str();
}

// What one port received since the last report.
struct PortReport {
    std::uint16_t port = 0;
    std::map<std::size_t, unsigned> count_by_size;
    std::map<std::size_t, std::string> last_by_size;

    void add(std::string bytes) {
        ++count_by_size[bytes.size()];
        last_by_size[bytes.size()] = std::move(bytes);
    }

    // "9996: 200/s, 772 bytes x200 | Assetto Corsa Competizione: packetId=..."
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
            if (const auto* layout = sync::sent_datagram(port, size)) out << " | " << decoded(*layout, bytes);
        return out.str();
    }
};

std::vector<std::uint16_t> ports_option(const Arguments& arguments) {
    std::vector<std::uint16_t> ports;
    const auto it = arguments.options.find("--port");
    if (it == arguments.options.end()) {
        for (const auto& p : sync::simulator_ports()) ports.push_back(p.port);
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

    std::mutex mutex;
    std::vector<PortReport> reports(ports.size());
    for (std::size_t i = 0; i < ports.size(); ++i) reports[i].port = ports[i];
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < receivers.size(); ++i)
        threads.emplace_back([&, i] {
            while (!done)
                if (auto d = receivers[i].receive(std::chrono::milliseconds(100))) {
                    std::lock_guard<std::mutex> lock(mutex);
                    reports[i].add(std::move(d->bytes));
                }
        });

    std::cout << "Listening on " << bind << ", ports";
    for (std::uint16_t port : ports) std::cout << ' ' << port;
    std::cout << std::endl;

    watch_stop_signals();
    const auto end = seconds ? Clock::now() + *seconds : Clock::time_point::max();
    auto since = Clock::now();
    while (!stop_signal_received() && Clock::now() < end) {
        wait_for_stop(std::chrono::duration_cast<std::chrono::milliseconds>(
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
