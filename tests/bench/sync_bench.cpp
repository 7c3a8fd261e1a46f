// Synchronisation figures, per game, against the physical limit of the design: for each bridge
// a bare loop does the same work per cycle (the game's page mapped once and copied, the datagram
// built, sent, the same pause; while the game is absent, one failed open and the waiting pause)
// with nothing around it, in the same run. Printed for both, with their ratio:
//   - datagrams per second, against the bare loop's and the nominal pace;
//   - processor time per datagram sent;
//   - while waiting for the game: wake-ups per second (where the system counts them) and CPU;
// then the age of the sample on arrival (the game's write to the datagram's arrival) and how long
// "Arrêter la synchronisation" takes.
//
// A stand-in game writes its page under a name of this program's own, 1000 times a second,
// numbering its samples; a stand-in simulator receives on loopback.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "core/games/acc/acc.h"
#include "core/games/acc/evo.h"
#include "core/games/acc/rally.h"
#include "core/games/flight_simulator/flight_simulator.h"
#include "core/games/iracing/iracing.h"
#include "core/games/raceroom/raceroom.h"
#include "core/games/rfactor2/lmu.h"
#include "core/ipv4.h"
#include "core/platform/pacing.h"
#include "core/platform/shared_memory.h"
#include "core/platform/system.h"
#include "core/platform/udp.h"
#include "core/sync/bytes.h"
#include "support/fake_host.h"
#include "support/flight_simulator_standin.h"
#include "support/iracing_standin.h"
#include "support/temp_folder.h"

namespace {

using namespace velmorane;
using namespace velmorane::sync;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* const simulator_ip = "127.0.0.51";

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

// Process CPU (per cent of one core) and wake-ups per second while `running` waits `duration`.
struct Load {
    double cpu_percent = 0;
    std::optional<double> wakeups_per_second;
};

Load load_over(std::chrono::milliseconds duration, const std::function<void()>& running = {}) {
    const auto cpu_before = platform::process_cpu_time();
    const auto switches_before = platform::context_switches();
    const auto wall_before = Clock::now();
    if (running)
        running();
    else
        std::this_thread::sleep_for(duration);
    const double wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
    const double cpu = std::chrono::duration<double>(platform::process_cpu_time() - cpu_before).count();
    Load load{100.0 * cpu / wall, std::nullopt};
    if (const auto switches_after = platform::context_switches(); switches_after && switches_before)
        load.wakeups_per_second = double(*switches_after - *switches_before) / wall;
    return load;
}

// What the sending side costs while datagrams arrive: their rate, and the process's CPU less what
// receiving them took (the receiver is a thread of its own, measured alone) and less what
// `elsewhere` counts: the part of a stand-in that a real game spends in its own process.
struct Sending {
    double rate = 0;
    double cpu_percent = 0;
};

using CpuCounter = std::function<std::chrono::nanoseconds()>;

Sending sending_over(platform::UdpReceiver& simulator, std::chrono::milliseconds duration,
                     const CpuCounter& elsewhere = {}) {
    while (simulator.receive(1ms)) {
    }
    std::atomic<long> received{0};
    std::chrono::microseconds receiving{0};
    const auto elsewhere_before = elsewhere ? elsewhere() : std::chrono::nanoseconds{0};
    const auto cpu_before = platform::process_cpu_time();
    const auto from = Clock::now();
    std::thread receiver([&] {
        const auto own_before = platform::thread_cpu_time();
        while (Clock::now() - from < duration)
            if (simulator.receive(20ms)) ++received;
        receiving = platform::thread_cpu_time() - own_before;
    });
    receiver.join();
    const double wall = std::chrono::duration<double>(Clock::now() - from).count();
    const auto elsewhere_used = elsewhere ? elsewhere() - elsewhere_before : std::chrono::nanoseconds{0};
    const auto cpu = platform::process_cpu_time() - cpu_before - receiving - elsewhere_used;
    return {double(received) / wall, 100.0 * std::chrono::duration<double>(cpu).count() / wall};
}

// One cycle of a bare loop: what the bridge reads copied from the game's page (mapped), the
// datagram built from it into `out`; its size, 0 when the game publishes nothing.
using BareCycle = std::function<std::size_t(const std::byte* page, std::byte* out)>;

struct BareFigures {
    Sending sending;
    Load waiting;
};

// The bare loop: the page mapped once, then cycles of copy, build, send and pause, on a thread
// of its own, as the session's worker; then, the game absent, one failed open a second.
BareFigures bare_loop(platform::UdpReceiver& simulator, const std::string& page_name, std::size_t page_size,
                      std::chrono::microseconds pause, const BareCycle& cycle) {
    BareFigures figures;
    const auto page = platform::SharedMemory::open(page_name, page_size, platform::SharedMemory::Access::read_only);
    auto socket = platform::UdpSocket::unbound();
    const Ipv4 address = *parse_ipv4(simulator_ip);
    std::vector<std::byte> datagram(1024);
    std::atomic<bool> running{true};
    std::thread worker([&] {
        while (running) {
            if (const std::size_t size = cycle(page.data(), datagram.data()))
                socket.send_to(address, simulator.port(), datagram.data(), size);
            platform::precise_sleep(pause);
        }
    });
    std::this_thread::sleep_for(200ms);
    figures.sending = sending_over(simulator, 3s);
    running = false;
    worker.join();

    running = true;
    const std::string absent = page_name + "_absent";
    std::thread waiting([&] {
        while (running) {
            if (platform::SharedMemory::open_existing(absent)) break;
            platform::precise_sleep(1s);
        }
    });
    std::this_thread::sleep_for(200ms);
    figures.waiting = load_over(5s);
    running = false;
    waiting.join();
    return figures;
}

struct GameCase {
    const char* game;
    double nominal_rate;
    std::size_t page_size;
    std::uint16_t port;
    std::chrono::microseconds pause;  // after each datagram
    std::function<std::shared_ptr<Bridge>(const std::string& page)> bridge;
    std::function<void(std::byte* page, std::int32_t sample)> publish;  // sample 0: no data
    std::function<std::int64_t(const std::byte* datagram)> sample_of;
    BareCycle bare_cycle;
    std::chrono::microseconds write_period = 1ms;  // the game's updates
};

void print_ratios(const char* game, double nominal, const Sending& sending, const Load& waiting,
                  const BareFigures& bare) {
    const double per_datagram = 1e6 * sending.cpu_percent / 100.0 / sending.rate;
    const double bare_per_datagram = 1e6 * bare.sending.cpu_percent / 100.0 / bare.sending.rate;
    std::printf("%s\n", game);
    std::printf("  datagrams per second  %.1f; bare loop %.1f: x%.3f (nominal %.0f)\n", sending.rate, bare.sending.rate,
                sending.rate / bare.sending.rate, nominal);
    std::printf("  CPU per datagram      %.2f us; bare loop %.2f us: x%.2f\n", per_datagram, bare_per_datagram,
                per_datagram / bare_per_datagram);
    if (waiting.wakeups_per_second && bare.waiting.wakeups_per_second)
        std::printf("  waiting: wake-ups/s   %.2f; bare loop %.2f: %+.2f\n", *waiting.wakeups_per_second,
                    *bare.waiting.wakeups_per_second, *waiting.wakeups_per_second - *bare.waiting.wakeups_per_second);
    else
        std::printf("  waiting: wake-ups/s   not counted by this system\n");
    std::printf("  waiting: CPU          %.3f%% of one core; bare loop %.3f%%\n", waiting.cpu_percent,
                bare.waiting.cpu_percent);
}

void measure(const GameCase& c) {
    const std::string page_name = "Local\\velmorane_bench_" + std::to_string(c.port);
    platform::SharedMemory::remove(page_name);
    std::optional<platform::SharedMemory> page(
        platform::SharedMemory::open(page_name, c.page_size, platform::SharedMemory::Access::read_write));
    platform::UdpReceiver simulator(simulator_ip, c.port);
    testing::FakeHost host;
    Session session(host, c.bridge(page_name));

    // The game: numbered samples, 1000 a second; when each was written.
    std::vector<Clock::time_point> written(200000);
    std::atomic<bool> writing{true};
    std::thread game([&] {
        for (std::int32_t n = 1; writing && std::size_t(n) < written.size(); ++n) {
            written[std::size_t(n)] = Clock::now();
            c.publish(page->data(), n);
            platform::precise_sleep(c.write_period);
        }
    });
    std::this_thread::sleep_for(20ms);

    session.sync_mgr(simulator_ip);
    simulator.receive(2s);  // the first datagram
    std::vector<double> ages_ms;
    const auto from = Clock::now();
    while (Clock::now() - from < 5s)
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
    const Sending sending = sending_over(simulator, 3s);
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

    // The yardstick, on the same page, the game standing still.
    const BareFigures bare = bare_loop(simulator, page_name, c.page_size, c.pause, c.bare_cycle);

    // The game gone, and its page with it: waiting.
    page.reset();
    platform::SharedMemory::remove(page_name);
    session.sync_mgr(simulator_ip);
    std::this_thread::sleep_for(1500ms);  // into waiting
    const Load waiting = load_over(5s);
    session.sync_mgr(simulator_ip);
    std::vector<double> stops_waiting_ms;
    for (int i = 0; i < 5; ++i) stops_waiting_ms.push_back(stop_after(300ms));  // inside the 1 s pause

    print_ratios(c.game, c.nominal_rate, sending, waiting, bare);
    std::printf(
        "  sample age on arrival median %.2f ms, p99 %.2f ms (%zu datagrams, %.1f a second; game writes every %.0f "
        "ms)\n",
        percentile(ages_ms, 0.5), percentile(ages_ms, 0.99), ages_ms.size(), rate,
        std::chrono::duration<double, std::milli>(c.write_period).count());
    std::printf("  stop                  sending median %.2f ms max %.2f ms; waiting median %.2f ms max %.2f ms\n",
                percentile(stops_sending_ms, 0.5), percentile(stops_sending_ms, 1.0), percentile(stops_waiting_ms, 0.5),
                percentile(stops_waiting_ms, 1.0));
    std::fflush(stdout);
}

// Flight Simulator, each year through the stand-in SimConnect library placed in a program folder
// of the benchmark's own: the stand-in simulator's frames run every millisecond, each numbering
// its sample in ACCELERATION BODY X (the sample's age is from its frame); the processor
// time is measured with them every millisecond and at a real simulator's 60 frames a second. The
// stand-in's frames run on a thread of this process: their own processor time, which a real
// simulator spends in its own process, is not counted. Waiting is with the simulator closed: a
// connection attempt every 2.1 s. The bare loop is the sender's alone (five values packed, sent,
// the pause).
void measure_flight_simulator(const FsEdition& edition) {
    testing::TempFolder program;
    testing::StandInFlightSimulator simulator;
    testing::StandInFlightSimulator::place_library(program.path(), VELMORANE_SIMCONNECT_STANDIN);
    platform::UdpReceiver receiver(simulator_ip, 49000);
    testing::FakeHost host;
    // The simulator's process is not looked for: only the stand-in library plays the simulator.
    Session session(host, std::make_shared<FsBridge>(program / "SimConnect/SimConnect.dll", edition,
                                                     [] { return std::vector<platform::ProcessId>{}; }));
    simulator.start();
    const CpuCounter frames_cpu = [&simulator] { return simulator.frames_cpu(); };

    // Each frame numbers its sample: its age is from the frame that carried it.
    simulator.number_frames(true);
    session.sync_mgr(simulator_ip);
    receiver.receive(5s);  // the first datagram, once connected
    std::vector<double> ages_ms;
    const auto from = Clock::now();
    while (Clock::now() - from < 5s)
        if (auto d = receiver.receive(100ms)) {
            const auto now = Clock::now();
            const auto n = std::uint32_t(get_f32(reinterpret_cast<const std::byte*>(d->bytes.data()) + 8));
            if (n > 0)
                ages_ms.push_back(std::chrono::duration<double, std::milli>(now - simulator.frame_time(n)).count());
        }
    const double rate = double(ages_ms.size()) / std::chrono::duration<double>(Clock::now() - from).count();
    simulator.number_frames(false);
    const Sending connected = sending_over(receiver, 3s, frames_cpu);
    simulator.set_frame_period(std::chrono::microseconds(1000000 / 60));
    std::this_thread::sleep_for(100ms);
    const Sending connected_60 = sending_over(receiver, 3s, frames_cpu);
    simulator.set_frame_period(1ms);
    session.sync_mgr(simulator_ip);

    // "Arrêter la synchronisation" while connected, and while waiting.
    const auto stop_time = [&] {
        const auto before = Clock::now();
        session.sync_mgr(simulator_ip);
        return std::chrono::duration<double, std::milli>(Clock::now() - before).count();
    };
    std::vector<double> stops_connected_ms;
    for (int i = 0; i < 5; ++i) {
        session.sync_mgr(simulator_ip);
        receiver.receive(5s);
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 7 * i));
        stops_connected_ms.push_back(stop_time());
    }
    simulator.close();
    session.sync_mgr(simulator_ip);
    const Load waiting = load_over(6300ms);  // three attempts
    session.sync_mgr(simulator_ip);
    std::vector<double> stops_waiting_ms;
    for (const auto running : {0ms, 300ms, 1050ms, 1500ms, 2150ms}) {  // in every pause of a cycle
        session.sync_mgr(simulator_ip);
        std::this_thread::sleep_for(running);
        stops_waiting_ms.push_back(stop_time());
    }

    const std::string page_name = "Local\\velmorane_bench_values";
    auto values = platform::SharedMemory::open(page_name, 40, platform::SharedMemory::Access::read_write);
    const BareFigures bare = bare_loop(receiver, page_name, 40, 10ms, [](const std::byte* slots, std::byte* out) {
        for (int i = 0; i < 5; ++i) put_f32(out + 4 * i, float(get_f64(slots + 8 * i)));
        return std::size_t(20);
    });
    platform::SharedMemory::remove(page_name);

    print_ratios((std::string(edition.game) + ", stand-in frames every millisecond").c_str(), 100, connected, waiting,
                 bare);
    const double per_datagram_60 = 1e6 * connected_60.cpu_percent / 100.0 / connected_60.rate;
    const double bare_per_datagram = 1e6 * bare.sending.cpu_percent / 100.0 / bare.sending.rate;
    std::printf("  at 60 frames a second %.1f datagrams a second, CPU per datagram %.2f us: x%.2f the bare loop's\n",
                connected_60.rate, per_datagram_60, per_datagram_60 / bare_per_datagram);
    std::printf("  sample age on arrival median %.2f ms, p99 %.2f ms (%zu datagrams, %.1f a second)\n",
                percentile(ages_ms, 0.5), percentile(ages_ms, 0.99), ages_ms.size(), rate);
    std::printf("  stop                  connected median %.2f ms max %.2f ms; waiting median %.2f ms max %.2f ms\n",
                percentile(stops_connected_ms, 0.5), percentile(stops_connected_ms, 1.0),
                percentile(stops_waiting_ms, 0.5), percentile(stops_waiting_ms, 1.0));
    std::fflush(stdout);
}

// iRacing's bare cycle: the variables looked up once, then each cycle the header and the newest
// buffer copied and the 16 values packed from it.
BareCycle iracing_bare_cycle() {
    struct State {
        std::vector<irsdk::Variable> variables;
        std::array<std::byte, irsdk::header_size> header;
        std::vector<std::byte> buffer;
    };
    auto state = std::make_shared<State>();
    return [state](const std::byte* map, std::byte* out) -> std::size_t {
        const std::size_t size = testing::IRacingMapImage().size();
        std::memcpy(state->header.data(), map, irsdk::header_size);
        const auto header = irsdk::parse_header(state->header.data(), size);
        if (!header || !header->connected) return 0;
        if (state->variables.empty()) {
            const auto view = irsdk::parse_map(map, size);
            for (const Field& f : iracing_datagram().fields)
                for (const auto& v : view->variables)
                    if (v.name == f.name) state->variables.push_back(v);
            state->buffer.resize(header->buffer_length);
        }
        std::memcpy(state->buffer.data(), map + header->newest().offset, header->buffer_length);
        for (std::size_t i = 0; i < state->variables.size(); ++i)
            put_f32(out + 4 * i, float(irsdk::value_in(state->buffer.data(), state->variables[i])));
        return 64;
    };
}

// The Competizione family's pages: Competizione's, EVO's (800 bytes) and Rally's (Assetto Corsa's
// 580), the values at the same offsets. Each sample numbered in packetId, which the datagram
// carries as its float 81.
void publish_acc_family(std::byte* page, std::int32_t n) {
    put_f32(page + 28, 100.0f + float(n % 100));
    put_i32(page, n);  // packetId
}

std::int64_t acc_family_sample(const std::byte* datagram) { return std::int64_t(get_f32(datagram + 4 * 81)); }

BareCycle acc_family_bare_cycle(std::size_t page_size) {
    return [page_size](const std::byte* page, std::byte* out) -> std::size_t {
        AccPage sample{};
        std::memcpy(sample.data(), page, std::min(page_size, sample.size()));
        if (acc_packet_id(sample) == 0) return 0;
        build_acc_datagram(sample, *reinterpret_cast<AccDatagram*>(out));
        return acc_datagram_size;
    };
}

// "LMU_Data" with two cars, the player's the second: game version at 64, activeVehicles at
// 128464, playerVehicleIdx, playerHasVehicle, then rFactor 2's 1,888-byte records from 128468
// (mElapsedTime at 12, mLocalVel at 184). Each sample numbered in the player's mLocalVel.x.
constexpr std::size_t lmu_page_size = 324824;
constexpr std::size_t lmu_player_record = 128468 + 1888;

void publish_lmu(std::byte* page, std::int32_t n) {
    put_i32(page + 64, 1);
    page[128464] = std::byte{2};
    page[128465] = std::byte{1};
    page[128466] = std::byte{1};
    put_f64(page + lmu_player_record + 184, double(n));
    put_f64(page + lmu_player_record + 12, 0.01 * n);
}

// The bare loop copies the player's record from the page it finds (no second copy to compare).
BareCycle lmu_bare_cycle() {
    return [](const std::byte* page, std::byte* out) -> std::size_t {
        std::array<std::byte, 1888> record;
        std::memcpy(record.data(), page + lmu_player_record, record.size());
        build_rf2_datagram(5, vehicle_telemetry(record.data()), *reinterpret_cast<Rf2Datagram*>(out));
        return rf2_datagram_size;
    };
}

const GameCase games[] = {
    {"Assetto Corsa Competizione", 200, acc_page_size, 9996, 5ms,
     [](const std::string& page) { return std::make_shared<AccBridge>(page); }, publish_acc_family, acc_family_sample,
     acc_family_bare_cycle(acc_page_size)},
    {"Assetto Corsa EVO", 200, 800, 9996, 5ms,
     [](const std::string& page) { return std::make_shared<EvoBridge>(page, page + "_old"); }, publish_acc_family,
     acc_family_sample, acc_family_bare_cycle(800)},
    {"Assetto Corsa Rally", 200, 580, 9996, 5ms,
     [](const std::string& page) { return std::make_shared<RallyBridge>(page); }, publish_acc_family, acc_family_sample,
     acc_family_bare_cycle(580)},
    {"RaceRoom Racing Experience", 110, r3e_page_size_3x, 17035, 9ms,
     [](const std::string& page) { return std::make_shared<R3eBridge>(page); },
     [](std::byte* page, std::int32_t n) {
         put_f64(page + 56, double(n));  // Player.PositionX
         put_i32(page + 4, n ? 5 : 0);
         put_i32(page, n ? 3 : 0);
     },
     [](const std::byte* d) { return std::int64_t(get_f64(d + 100)); },
     [](const std::byte* page, std::byte* out) -> std::size_t {
         R3eSample sample;  // the part of the page that holds the fields read
         std::memcpy(sample.data(), page, sample.size());
         const R3eLayout* layout = r3e_layout(sample);
         if (!layout) return 0;
         build_r3e_datagram(sample, *layout, *reinterpret_cast<R3eDatagram*>(out));
         return r3e_datagram_size;
     }},
    {"iRacing", 110, testing::IRacingMapImage().size(), 9996, 9ms,
     [](const std::string& page) { return std::make_shared<IrBridge>(page); },
     [](std::byte* map, std::int32_t n) {
         static testing::IRacingMapImage image;
         if (get_i32(map + 32) == 0) image.lay_out(map);  // numBuf: the game lays its map out first
         image.set("VelocityX", n);
         image.publish(map);
         testing::IRacingMapImage::set_connected(map, n != 0);
     },
     [](const std::byte* d) { return std::int64_t(get_f32(d + 40)); },  // VelocityX
     iracing_bare_cycle()},
    // The game's telemetry about 100 times a second, rFactor 2's pace; read without the game's
    // lock and events (there are none outside Windows): two equal copies.
    {"Le Mans Ultimate", 10, lmu_page_size, 12617, 100ms,
     [](const std::string& page) {
         LmuSource source;
         source.names.data = page;
         source.processes.ids = [] { return std::vector<platform::ProcessId>{}; };  // no game's process
         source.local_port = 0;  // the stand-in simulator has the game's port on this machine
         return std::make_shared<LmuBridge>(source);
     },
     publish_lmu, [](const std::byte* d) { return std::int64_t(get_f32(d + 28)); },  // mLocalVel.x
     lmu_bare_cycle(), 10ms},
};

}  // namespace

// Every game, or those whose names contain one of the arguments ("EVO", "Flight").
int main(int argc, char** argv) {
    const auto chosen = [&](const std::string& game) {
        if (argc < 2) return true;
        for (int i = 1; i < argc; ++i)
            if (game.find(argv[i]) != std::string::npos) return true;
        return false;
    };
    for (const auto& c : games)
        if (chosen(c.game)) measure(c);
    for (const FsEdition* edition : {&fs2020_edition(), &fs2024_edition()})
        if (chosen(edition->game)) measure_flight_simulator(*edition);
}
