// The bridges of the games that send to this program on this PC (F1 22 to F1 25, EA SPORTS WRC)
// against a bare loop that receives each datagram and sends it on as it is: datagrams per second
// through each when a game sends as fast as it can, then, at 1000 datagrams a second, the
// processor time per datagram of the thread that forwards, and the delay from the game's send to
// the simulator's receipt (median, 99th percentile); what the bridge adds is its delay less the
// bare loop's. Every socket on loopback.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/games/hardware_settings/newer_games.h"
#include "core/platform/udp.h"
#include "core/sync/session.h"
#include "support/f1_standin.h"
#include "support/fake_host.h"

namespace {

using namespace velmorane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* const simulator_address = "127.0.0.91";
constexpr std::uint16_t bare_port = 20797;

double cpu_seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One way through: what the game sends, where its number is in what the simulator receives.
struct Route {
    const char* name;
    std::uint16_t port;
    std::function<std::string(std::uint32_t)> datagram;                      // the game's datagram number n
    std::function<std::optional<std::uint32_t>(const std::string&)> number;  // in a received one
    std::function<void()> start, stop;                                       // the forwarder
};

struct Figures {
    double per_second = 0;
    double cpu_us = 0;
    double median_us = 0, p99_us = 0;
};

Figures measure(Route& route) {
    Figures out;
    platform::UdpReceiver simulator(simulator_address, sync::codemasters_port);
    route.start();
    std::this_thread::sleep_for(200ms);
    platform::UdpSocket game = platform::UdpSocket::unbound();
    const Ipv4 local = *parse_ipv4("127.0.0.1");

    // As fast as the game can send, 2 s.
    {
        std::atomic<bool> sending{true};
        std::thread sender([&] {
            std::uint32_t n = 0;
            std::string d = route.datagram(0);
            while (sending) {
                try {
                    game.send_to(local, route.port, d.data(), d.size());
                } catch (const std::exception&) {
                }
                if (++n % 64 == 0) std::this_thread::yield();
            }
        });
        std::size_t received = 0;
        const auto from = Clock::now();
        while (Clock::now() - from < 2s)
            if (simulator.receive(50ms)) ++received;
        sending = false;
        sender.join();
        out.per_second = double(received) / 2.0;
        while (simulator.receive(100ms)) {
        }
    }

    // 1000 a second, 3 s: delays and the forwarder's processor time.
    constexpr std::uint32_t count = 3000;
    std::unique_ptr<std::atomic<Clock::rep>[]> sent(new std::atomic<Clock::rep>[count]);
    std::vector<double> delays;
    delays.reserve(count);
    std::vector<bool> seen(count);
    double sender_cpu = 0, simulator_cpu = 0;
    const double process_from = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
    std::thread sender([&] {
        const double cpu_from = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
        const auto start = Clock::now();
        for (std::uint32_t n = 0; n < count; ++n) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(1000) * n);
            const std::string d = route.datagram(n);
            sent[n] = Clock::now().time_since_epoch().count();
            game.send_to(local, route.port, d.data(), d.size());
        }
        sender_cpu = cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - cpu_from;
    });
    {
        const double cpu_from = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
        while (auto d = simulator.receive(500ms)) {
            const auto now = Clock::now();
            const auto n = route.number(d->bytes);
            if (!n || *n >= count || seen[*n]) continue;
            seen[*n] = true;
            const Clock::time_point at{Clock::duration(sent[*n].load())};
            delays.push_back(std::chrono::duration<double, std::micro>(now - at).count());
        }
        simulator_cpu = cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - cpu_from;
    }
    sender.join();
    const double process = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - process_from;
    route.stop();
    std::sort(delays.begin(), delays.end());
    if (!delays.empty()) {
        out.median_us = delays[delays.size() / 2];
        out.p99_us = delays[delays.size() * 99 / 100];
    }
    // The forwarder's share: the process's time less the game's and the simulator's threads.
    out.cpu_us = (process - sender_cpu - simulator_cpu) / double(count) * 1e6;
    std::printf("%-32s %9.0f datagrams/s  %6.2f us CPU/datagram  delay median %6.1f us  p99 %7.1f us  (%zu of %u)\n",
                route.name, out.per_second, out.cpu_us, out.median_us, out.p99_us, delays.size(), count);
    return out;
}

// The bare loop: receive, send on.
struct BareLoop {
    std::atomic<bool> running{false};
    std::thread thread;
    void start() {
        running = true;
        thread = std::thread([this] {
            platform::UdpReceiver in("127.0.0.1", bare_port);
            platform::UdpSocket out = platform::UdpSocket::unbound();
            const Ipv4 simulator = *parse_ipv4(simulator_address);
            while (running)
                if (auto d = in.receive(100ms))
                    out.send_to(simulator, sync::codemasters_port, d->bytes.data(), d->bytes.size());
        });
    }
    void stop() {
        running = false;
        thread.join();
    }
};

// A session of the program around a bridge.
struct Synchronised {
    testing::FakeHost host;
    std::shared_ptr<sync::Bridge> bridge;
    std::unique_ptr<sync::Session> session;
    void start() {
        session = std::make_unique<sync::Session>(host, bridge);
        session->sync_mgr(simulator_address);
    }
    void stop() { session->sync_mgr(simulator_address); }
};

// F1 25's Car Telemetry, format 2025, its frame number n.
std::string f1_telemetry(std::uint32_t n) {
    testing::f1::Frame f;
    f.frame = n;
    return testing::f1::game_packet(f, 6);
}
// EA SPORTS WRC's session_update, its stage time n seconds.
std::string wrc_update(std::uint32_t n) {
    std::string d(sync::wrc::update_size, '\0');
    const float t = float(n);
    std::memcpy(&d[sync::wrc::at::stage_time], &t, 4);
    return d;
}
template <class T>
std::optional<std::uint32_t> read_at(const std::string& d, std::size_t offset, std::size_t size) {
    if (d.size() != size) return std::nullopt;
    T v;
    std::memcpy(&v, &d[offset], sizeof v);
    return std::uint32_t(v);
}

}  // namespace

int main() {
    std::printf("Each forwarder between a stand-in game and a stand-in simulator, on loopback\n");
    BareLoop bare;
    Synchronised f1, wrc;
    f1.bridge = std::make_shared<sync::F1Bridge>("F1 25", "2025");
    wrc.bridge = std::make_shared<sync::WrcBridge>();

    Route routes[] = {
        {"bare loop, F1 25 telemetry", bare_port, f1_telemetry,
         [](const std::string& d) { return read_at<std::uint32_t>(d, 19, 1352); }, [&] { bare.start(); },
         [&] { bare.stop(); }},
        {"F1 bridge, telemetry 2025->2019", sync::f1_local_port, f1_telemetry,
         [](const std::string& d) { return read_at<std::uint32_t>(d, 18, 1347); }, [&] { f1.start(); },
         [&] { f1.stop(); }},
        {"bare loop, WRC update", bare_port, wrc_update,
         [](const std::string& d) { return read_at<float>(d, sync::wrc::at::stage_time, 237); }, [&] { bare.start(); },
         [&] { bare.stop(); }},
        {"WRC bridge, update->2 x 264 B", sync::wrc_local_port, wrc_update,
         [](const std::string& d) { return read_at<float>(d, 0, 264); }, [&] { wrc.start(); }, [&] { wrc.stop(); }},
    };
    Figures figures[4];
    for (int i = 0; i < 4; ++i) figures[i] = measure(routes[i]);
    for (int i : {1, 3}) {
        const Figures& b = figures[i - 1];
        const Figures& r = figures[i];
        std::printf("%-32s CPU %.2f x the bare loop's; delay added: median %+.1f us, p99 %+.1f us\n", routes[i].name,
                    r.cpu_us / b.cpu_us, r.median_us - b.median_us, r.p99_us - b.p99_us);
    }
    return 0;
}
