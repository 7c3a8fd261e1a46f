// Synchronisation figures, per game (Assetto Corsa Competizione, RaceRoom): datagrams per second
// against the nominal pace, age of the sample on arrival (the game's write to the datagram's
// arrival), process CPU while sending and while waiting, and how long "Arrêter la
// synchronisation" takes. Then the cost of building one datagram.
//
// A stand-in game writes its page under a name of this program's own, 1000 times a second,
// numbering its samples; a stand-in simulator receives on loopback.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <thread>

#include "core/fake_host.h"
#include "core/platform/pacing.h"
#include "core/platform/shared_memory.h"
#include "core/platform/udp.h"
#include "core/sync/acc.h"
#include "core/sync/bytes.h"
#include "core/sync/r3e.h"

namespace {

using namespace velmorane;
using namespace velmorane::sync;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* const simulator_ip = "127.0.0.51";

struct GameCase {
    const char* game;
    double nominal_rate;
    std::size_t page_size;
    std::uint16_t port;
    std::function<std::shared_ptr<Bridge>(const std::string& page)> bridge;
    std::function<void(std::byte* page, std::int32_t sample)> publish;  // sample 0: no data
    std::function<std::int64_t(const std::byte* datagram)> sample_of;
};

// Milliseconds of process CPU per second of wall time, over `duration`: per cent of one core.
double cpu_percent(std::chrono::milliseconds duration) {
    const std::clock_t cpu_before = std::clock();
    const auto wall_before = Clock::now();
    std::this_thread::sleep_for(duration);
    const double cpu = double(std::clock() - cpu_before) / CLOCKS_PER_SEC;
    const double wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
    return 100.0 * cpu / wall;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

void measure(const GameCase& c) {
    const std::string page_name = "Local\\velmorane_bench_" + std::to_string(c.port);
    platform::SharedMemory::remove(page_name);
    auto page = platform::SharedMemory::open(page_name, c.page_size, platform::SharedMemory::Access::read_write);
    platform::UdpReceiver simulator(simulator_ip, c.port);
    testing::FakeHost host;
    Session session(host, c.bridge(page_name));

    // The game: numbered samples, 1000 a second; when each was written.
    std::vector<Clock::time_point> written(200000);
    std::atomic<bool> writing{true};
    std::thread game([&] {
        for (std::int32_t n = 1; writing && std::size_t(n) < written.size(); ++n) {
            written[std::size_t(n)] = Clock::now();
            c.publish(page.data(), n);
            platform::precise_sleep(1ms);
        }
    });
    std::this_thread::sleep_for(20ms);

    session.sync_mgr(simulator_ip);
    simulator.receive(2s);  // the first datagram
    const auto seconds = 5s;
    std::vector<double> ages_ms;
    const auto from = Clock::now();
    while (Clock::now() - from < seconds)
        if (auto d = simulator.receive(100ms)) {
            const auto now = Clock::now();
            const auto n = c.sample_of(reinterpret_cast<const std::byte*>(d->bytes.data()));
            if (n > 0 && std::size_t(n) < written.size())
                ages_ms.push_back(std::chrono::duration<double, std::milli>(now - written[std::size_t(n)]).count());
        }
    const double rate = double(ages_ms.size()) / std::chrono::duration<double>(Clock::now() - from).count();
    writing = false;
    game.join();

    // Sending on, the game standing still: the worker alone.
    const double cpu_sending = cpu_percent(3s);
    session.sync_mgr(simulator_ip);

    // "Arrêter la synchronisation" pressed at some point of a cycle.
    const auto stop_after = [&](std::chrono::milliseconds running) {
        session.sync_mgr(simulator_ip);
        std::this_thread::sleep_for(running);
        const auto before = Clock::now();
        session.sync_mgr(simulator_ip);
        return std::chrono::duration<double, std::milli>(Clock::now() - before).count();
    };
    std::vector<double> stops_sending_ms;
    for (int i = 0; i < 10; ++i) stops_sending_ms.push_back(stop_after(30ms + std::chrono::milliseconds(i)));

    c.publish(page.data(), 0);
    session.sync_mgr(simulator_ip);
    std::this_thread::sleep_for(1500ms);  // into waiting
    const double cpu_waiting = cpu_percent(5s);
    session.sync_mgr(simulator_ip);
    std::vector<double> stops_waiting_ms;
    for (int i = 0; i < 5; ++i) stops_waiting_ms.push_back(stop_after(300ms));  // inside the 1 s pause
    platform::SharedMemory::remove(page_name);

    std::printf("%s\n", c.game);
    std::printf("  datagrams per second  %.1f (nominal %.0f, %+.1f%%)\n", rate, c.nominal_rate,
                100.0 * (rate - c.nominal_rate) / c.nominal_rate);
    std::printf("  sample age on arrival median %.2f ms, p99 %.2f ms (%zu datagrams)\n", percentile(ages_ms, 0.5),
                percentile(ages_ms, 0.99), ages_ms.size());
    std::printf("  process CPU           sending %.2f%% of one core, waiting %.3f%%\n", cpu_sending, cpu_waiting);
    std::printf("  stop                  sending median %.2f ms max %.2f ms; waiting median %.2f ms max %.2f ms\n",
                percentile(stops_sending_ms, 0.5), percentile(stops_sending_ms, 1.0), percentile(stops_waiting_ms, 0.5),
                percentile(stops_waiting_ms, 1.0));
    std::fflush(stdout);
}

const GameCase games[] = {
    {"Assetto Corsa Competizione", 200, acc_page_size, 9996,
     [](const std::string& page) { return std::make_shared<AccBridge>(page); },
     [](std::byte* page, std::int32_t n) {
         put_f32(page + 28, 100.0f + float(n % 100));
         put_i32(page, n);  // packetId
     },
     [](const std::byte* d) { return std::int64_t(get_f32(d + 4 * 81)); }},
    {"RaceRoom Racing Experience", 110, r3e_page_size, 17035,
     [](const std::string& page) { return std::make_shared<R3eBridge>(page); },
     [](std::byte* page, std::int32_t n) {
         put_f64(page + 48, double(n));  // Player.PositionX
         put_i32(page + 4, n ? 14 : 0);
         put_i32(page, n ? 2 : 0);
     },
     [](const std::byte* d) { return std::int64_t(get_f64(d + 100)); }},
};

void BM_BuildAccDatagram(benchmark::State& state) {
    AccPage page{};
    put_i32(page.data(), 1);
    AccDatagram out;
    for (auto _ : state) {
        build_acc_datagram(page, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_BuildAccDatagram);

void BM_BuildR3eDatagram(benchmark::State& state) {
    R3eSample page{};
    R3eDatagram out;
    for (auto _ : state) {
        build_r3e_datagram(page, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_BuildR3eDatagram);

// One cycle's read: RaceRoom maps, copies and releases its page each time.
template <class B>
void BM_BridgeRead(benchmark::State& state, std::size_t page_size) {
    const std::string name = "Local\\velmorane_bench_read";
    platform::SharedMemory::remove(name);
    auto page = platform::SharedMemory::open(name, page_size, platform::SharedMemory::Access::read_write);
    put_i32(page.data(), 2);
    put_i32(page.data() + 4, 14);
    B bridge(name);
    for (auto _ : state) benchmark::DoNotOptimize(bridge.read());
    platform::SharedMemory::remove(name);
}
void BM_AccRead(benchmark::State& state) { BM_BridgeRead<AccBridge>(state, acc_page_size); }
void BM_R3eRead(benchmark::State& state) { BM_BridgeRead<R3eBridge>(state, r3e_page_size); }
BENCHMARK(BM_AccRead);
BENCHMARK(BM_R3eRead);

}  // namespace

int main(int argc, char** argv) {
    for (const auto& c : games) measure(c);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
