// A long synchronisation, for what it keeps: the five bridges' sessions run at once (600 s, or the
// seconds given as the argument) while their stand-in games quit and return every 10 s (5 s
// running, 5 s gone). Printed: the process's resident memory and open handles (file descriptors
// on Linux) in the middle of the first running phase, after a minute and in the middle of the
// last, with the highest seen in between; then, per game, the datagrams received and the console
// lines written. Runs on Windows as on Linux.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/games/acc/acc.h"
#include "core/games/flight_simulator/flight_simulator.h"
#include "core/games/iracing/iracing.h"
#include "core/games/raceroom/raceroom.h"
#include "core/games/rfactor2/rfactor2.h"
#include "core/platform/shared_memory.h"
#include "core/platform/system.h"
#include "core/platform/udp.h"
#include "core/sync/bytes.h"
#include "support/fake_host.h"
#include "support/flight_simulator_standin.h"
#include "support/iracing_standin.h"
#include "support/page_updater.h"
#include "support/rf2_stand_in.h"
#include "support/temp_folder.h"
#include "support/unique_name.h"

namespace {

using namespace velmorane;
using namespace velmorane::sync;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A stand-in game that can quit and come back. Its bridge reads it under names of its own.
class Game {
public:
    virtual ~Game() = default;
    virtual std::shared_ptr<Bridge> bridge() = 0;
    virtual void start() = 0;
    virtual void quit() = 0;
};

// A game that publishes a page, rewritten every 3 ms while it runs. On quitting it writes
// `leaving` into it, then closes it.
class PageGame : public Game {
public:
    using Write = std::function<void(std::byte*, std::int32_t)>;
    PageGame(std::size_t size, Write update, Write leaving,
             std::function<std::shared_ptr<Bridge>(const std::string&)> make)
        : name_(testing::unique_name("Local\\velmorane_soak")), size_(size), update_(std::move(update)),
          leaving_(std::move(leaving)), make_(std::move(make)) {}
    ~PageGame() override { quit(); }
    std::shared_ptr<Bridge> bridge() override { return make_(name_); }
    void start() override {
        page_.emplace(platform::SharedMemory::open(name_, size_, platform::SharedMemory::Access::read_write));
        updater_.emplace();
        updater_->run([this](std::int32_t n) { update_(page_->data(), n); });
    }
    void quit() override {
        if (!page_) return;
        updater_.reset();
        leaving_(page_->data(), 0);
        page_.reset();
        platform::SharedMemory::remove(name_);
    }

private:
    std::string name_;
    std::size_t size_;
    Write update_, leaving_;
    std::function<std::shared_ptr<Bridge>(const std::string&)> make_;
    std::optional<platform::SharedMemory> page_;
    std::optional<testing::PageUpdater> updater_;  // stopped before the page goes
};

class IRacingGame : public Game {
public:
    ~IRacingGame() override { quit(); }
    std::shared_ptr<Bridge> bridge() override { return std::make_shared<IrBridge>(name_); }
    void start() override {
        game_.emplace(name_);
        updater_.emplace();
        updater_->run([this](std::int32_t n) {
            game_->set("VelocityX", n);
            game_->tick();
        });
    }
    void quit() override {
        if (!game_) return;
        updater_.reset();
        game_->set_connected(false);
        game_.reset();
    }

private:
    const std::string name_ = testing::unique_name("Local\\velmorane_soak_irsdk");
    std::optional<testing::StandInIRacing> game_;
    std::optional<testing::PageUpdater> updater_;
};

class FlightSimulatorGame : public Game {
public:
    FlightSimulatorGame() {
        testing::StandInFlightSimulator::place_library(program_.path(), VELMORANE_SIMCONNECT_STANDIN);
    }
    std::shared_ptr<Bridge> bridge() override {
        return std::make_shared<FsBridge>(program_ / "SimConnect/SimConnect.dll");
    }
    void start() override { simulator_.start(); }
    void quit() override { simulator_.close(); }

private:
    testing::TempFolder program_;
    testing::StandInFlightSimulator simulator_;
};

// The plug-in's buffers, and the game's process in a process list of the benchmark's own.
class RFactor2Game : public Game {
public:
    ~RFactor2Game() override { quit(); }
    std::shared_ptr<Bridge> bridge() override {
        ProcessView processes{
            [this] { return running_ ? std::vector<platform::ProcessId>{pid} : std::vector<platform::ProcessId>{}; },
            [this](platform::ProcessId id) -> std::optional<std::string> {
                if (running_ && id == pid) return "rFactor2.exe";
                return std::nullopt;
            }};
        return std::make_shared<Rf2Bridge>(Rf2Source{buffers_, processes, 0});
    }
    void start() override {
        game_.emplace(buffers_);
        game_->set_version("3.7.15.1");
        game_->set_game_phase(5);
        game_->set_player(0);
        running_ = true;
    }
    void quit() override {
        if (!game_) return;
        running_ = false;
        game_->set_version("");
        game_.reset();
    }

private:
    static constexpr platform::ProcessId pid = 4242;
    testing::UniqueRf2Buffers buffers_;
    std::optional<testing::Rf2StandIn> game_;
    std::atomic<bool> running_{false};
};

// Where the game's datagrams go. Assetto Corsa Competizione and iRacing share their port, and
// Wine binds a port on one loopback address only: both send to the same simulator, which tells
// their datagrams apart by size.
struct Case {
    const char* name;
    const char* address;
    std::uint16_t port;
    std::size_t datagram_size;
    std::function<std::unique_ptr<Game>()> game;
};

const Case cases[] = {
    {"Assetto Corsa Competizione", "127.0.0.61", 9996, acc_datagram_size,
     [] {
         return std::make_unique<PageGame>(
             acc_page_size, [](std::byte* page, std::int32_t n) { put_i32(page, n); },
             [](std::byte* page, std::int32_t) { put_i32(page, 0); },  // packetId: publishes nothing
             [](const std::string& name) { return std::make_shared<AccBridge>(name); });
     }},
    {"RaceRoom Racing Experience", "127.0.0.62", 17035, r3e_datagram_size,
     [] {
         return std::make_unique<PageGame>(
             r3e_page_size_3x,
             [](std::byte* page, std::int32_t n) {
                 put_f64(page + 56, double(n));  // Player.PositionX
                 put_i32(page + 4, 5);
                 put_i32(page, 3);
             },
             [](std::byte* page, std::int32_t) { put_i32(page, 0); },
             [](const std::string& name) { return std::make_shared<R3eBridge>(name); });
     }},
    {"iRacing", "127.0.0.61", 9996, 64, [] { return std::make_unique<IRacingGame>(); }},
    {"Flight Simulator 2020", "127.0.0.64", 49000, fs_datagram_size,
     [] { return std::make_unique<FlightSimulatorGame>(); }},
    {"rFactor2", "127.0.0.65", 12617, rf2_datagram_size, [] { return std::make_unique<RFactor2Game>(); }},
};

// A simulator: the datagrams that arrive at one address and port, counted by size.
class Simulator {
public:
    Simulator(const char* address, std::uint16_t port) : socket_(address, port) {}
    ~Simulator() {
        receiving_ = false;
        thread_.join();
    }
    long count(std::size_t size) {
        std::lock_guard<std::mutex> lock(mutex_);
        return long(std::count(sizes_.begin(), sizes_.end(), size));
    }

private:
    platform::UdpReceiver socket_;
    std::mutex mutex_;
    std::vector<std::size_t> sizes_;
    std::atomic<bool> receiving_{true};
    std::thread thread_{[this] {
        while (receiving_)
            if (const auto d = socket_.receive(50ms)) {
                std::lock_guard<std::mutex> lock(mutex_);
                sizes_.push_back(d->bytes.size());
            }
    }};
};

// One game's session.
struct Run {
    const Case& c;
    std::unique_ptr<Game> game = c.game();
    testing::FakeHost host;
    Session session{host, game->bridge()};

    explicit Run(const Case& c) : c(c) {}
};

struct Sample {
    double at_s;
    std::size_t resident, handles;
};

void print(const char* what, const Sample& s) {
    std::printf("  %-22s %6.0f s: resident %7.2f MiB, open handles %zu\n", what, s.at_s,
                double(s.resident) / (1 << 20), s.handles);
}

}  // namespace

int main(int argc, char** argv) {
    const auto duration = std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 600);
    const auto period = 10s, running_for = 5s;

    std::map<std::pair<std::string, std::uint16_t>, std::unique_ptr<Simulator>> simulators;
    for (const Case& c : cases) {
        auto& simulator = simulators[{c.address, c.port}];
        if (!simulator) simulator = std::make_unique<Simulator>(c.address, c.port);
    }
    std::vector<std::unique_ptr<Run>> runs;
    for (const Case& c : cases) runs.push_back(std::make_unique<Run>(c));
    for (auto& r : runs) {
        r->game->start();
        r->session.sync_mgr(r->c.address);
    }

    const auto from = Clock::now();
    const auto sample = [&] {
        return Sample{std::chrono::duration<double>(Clock::now() - from).count(), platform::resident_memory(),
                      platform::open_handles()};
    };
    std::optional<Sample> first, after_a_minute, last;
    Sample highest{0, 0, 0};
    for (auto phase = from; phase + period <= from + duration; phase += period) {
        // Sampled in the middle of each running phase, when every game runs and sends.
        std::this_thread::sleep_until(phase + running_for / 2);
        const Sample s = sample();
        if (!first) first = s;
        if (!after_a_minute && s.at_s >= 60) after_a_minute = s;
        last = s;
        highest.resident = std::max(highest.resident, s.resident);
        highest.handles = std::max(highest.handles, s.handles);
        std::this_thread::sleep_until(phase + running_for);
        for (auto& r : runs) r->game->quit();
        std::this_thread::sleep_until(phase + period);
        for (auto& r : runs) r->game->start();
    }
    for (auto& r : runs) r->session.sync_mgr(r->c.address);

    std::printf("%.0f s, the games quitting and returning every %lld s\n",
                std::chrono::duration<double>(Clock::now() - from).count(),
                static_cast<long long>(std::chrono::seconds(period).count()));
    if (first) print("first running phase", *first);
    if (after_a_minute) print("after a minute", *after_a_minute);
    if (last) print("last running phase", *last);
    std::printf("  %-22s         resident %7.2f MiB, open handles %zu\n", "highest",
                double(highest.resident) / (1 << 20), highest.handles);
    for (auto& r : runs) {
        const auto lines = r->host.snapshot_lines();
        const auto count_of = [&](const char* text) {
            return long(std::count_if(lines.begin(), lines.end(),
                                      [&](const std::string& l) { return l.find(text) != std::string::npos; }));
        };
        const long datagrams = simulators[{r->c.address, r->c.port}]->count(r->c.datagram_size);
        std::printf("%s: %ld datagrams; %ld waiting, %ld REUSSIE, %ld REPRISE, %ld INTERROMPUE lines\n", r->c.name,
                    datagrams, count_of("En attente"), count_of("REUSSIE"), count_of("REPRISE"),
                    count_of("INTERROMPUE"));
    }
    std::fflush(stdout);
}
