// How soon each bridge sends again once the network is back. In a network namespace of the
// benchmark's own (it needs the administrator's rights), a session sends to its stand-in game's
// simulator on loopback; the route to the simulator is taken away for 2 s, as a Wi-Fi
// reconnection does, then given back. Printed per bridge: the time from the route's return to the
// first datagram that arrives, over outages that end at different points of the retry pace, and
// the console lines each outage wrote.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/games/acc/acc.h"
#include "core/games/flight_simulator/flight_simulator.h"
#include "core/games/iracing/iracing.h"
#include "core/games/raceroom/raceroom.h"
#include "core/games/rfactor2/rfactor2.h"
#include "core/platform/shared_memory.h"
#include "core/platform/udp.h"
#include "core/sync/bytes.h"
#include "support/fake_host.h"
#include "support/flight_simulator_standin.h"
#include "support/iracing_standin.h"
#include "support/network_namespace.h"
#include "support/page_updater.h"
#include "support/rf2_stand_in.h"
#include "support/temp_folder.h"
#include "support/unique_name.h"

namespace {

using namespace velmorane;
using namespace velmorane::sync;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int outages = 8;

// A stand-in game, running as long as the object lives; the bridge that reads it.
struct Game {
    virtual ~Game() = default;
    virtual std::shared_ptr<Bridge> bridge() = 0;
};

// A page under a name of the benchmark's own, rewritten by `update` every 3 ms.
class PageGame : public Game {
public:
    PageGame(std::size_t size, std::function<void(std::byte*, std::int32_t)> update,
             std::function<std::shared_ptr<Bridge>(const std::string&)> make)
        : name_(testing::unique_name("Local\\velmorane_outage")),
          page_(platform::SharedMemory::open(name_, size, platform::SharedMemory::Access::read_write)),
          make_(std::move(make)) {
        updater_.run([this, update = std::move(update)](std::int32_t n) { update(page_.data(), n); });
    }
    ~PageGame() override {
        updater_.stop();
        platform::SharedMemory::remove(name_);
    }
    std::shared_ptr<Bridge> bridge() override { return make_(name_); }

private:
    std::string name_;
    platform::SharedMemory page_;
    std::function<std::shared_ptr<Bridge>(const std::string&)> make_;
    testing::PageUpdater updater_;  // stopped before the page goes
};

class IRacingGame : public Game {
public:
    IRacingGame() {
        updater_.run([this](std::int32_t n) {
            game_.set("VelocityX", n);
            game_.tick();
        });
    }
    ~IRacingGame() override { updater_.stop(); }
    std::shared_ptr<Bridge> bridge() override { return std::make_shared<IrBridge>(game_.name); }

private:
    testing::StandInIRacing game_;
    testing::PageUpdater updater_;
};

class FlightSimulatorGame : public Game {
public:
    FlightSimulatorGame() {
        testing::StandInFlightSimulator::place_library(program_.path(), VELMORANE_SIMCONNECT_STANDIN);
        simulator_.start();
    }
    std::shared_ptr<Bridge> bridge() override {
        return std::make_shared<FsBridge>(program_ / "SimConnect/SimConnect.dll");
    }

private:
    testing::TempFolder program_;
    testing::StandInFlightSimulator simulator_;
};

class RFactor2Game : public Game {
public:
    RFactor2Game() : game_(buffers_) {
        game_.set_version("3.7.15.1");
        game_.set_game_phase(5);
        game_.set_player(0);
    }
    std::shared_ptr<Bridge> bridge() override {
        // From a port of the system's choosing: the simulator's is the receiver's.
        return std::make_shared<Rf2Bridge>(Rf2Source{buffers_, ProcessView{}, 0});
    }

private:
    testing::UniqueRf2Buffers buffers_;
    testing::Rf2StandIn game_;
};

struct Case {
    const char* name;
    std::uint16_t port;
    std::function<std::unique_ptr<Game>()> game;
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void measure(const Case& c, const char* address) {
    const auto game = c.game();
    platform::UdpReceiver simulator(address, c.port);
    testing::FakeHost host;
    Session session(host, game->bridge());
    session.sync_mgr(address);
    if (!simulator.receive(10s)) {
        std::printf("%s: no datagram\n", c.name);
        session.sync_mgr(address);
        return;
    }
    std::vector<double> back_ms;
    for (int i = 0; i < outages; ++i) {
        std::this_thread::sleep_for(300ms);
        testing::remove_loopback_route();
        // The outages end at points spread over the slowest retry pace (1 s).
        std::this_thread::sleep_for(2s + i * 1000ms / outages);
        while (simulator.receive(1ms)) {
        }
        testing::restore_loopback_route();
        const auto restored = Clock::now();
        if (!simulator.receive(5s)) {
            std::printf("%s: nothing within 5 s of the route's return\n", c.name);
            break;
        }
        back_ms.push_back(ms(Clock::now() - restored));
    }
    std::this_thread::sleep_for(300ms);  // the last resumed line written
    session.sync_mgr(address);

    const auto lines = host.snapshot_lines();
    const auto count_of = [&](const std::string& stem) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(stem, 0) == 0; });
    };
    std::sort(back_ms.begin(), back_ms.end());
    std::printf("%s\n", c.name);
    if (!back_ms.empty())
        std::printf("  first datagram after the route's return: median %.0f ms, min %.0f ms, max %.0f ms"
                    " (%zu outages)\n",
                    back_ms[back_ms.size() / 2], back_ms.front(), back_ms.back(), back_ms.size());
    std::printf("  console: %ld refusal lines, %ld resumed lines, %ld interruptions\n", long(count_of("Envoi vers ")),
                long(count_of("Synchronisation avec ") - 1), long(count_of("Synchronisation INTERROMPUE!")));
    std::fflush(stdout);
}

const Case cases[] = {
    {"Assetto Corsa Competizione", 9996,
     [] {
         return std::make_unique<PageGame>(
             acc_page_size, [](std::byte* page, std::int32_t n) { put_i32(page, n); },
             [](const std::string& name) { return std::make_shared<AccBridge>(name); });
     }},
    {"RaceRoom Racing Experience", 17035,
     [] {
         return std::make_unique<PageGame>(
             r3e_page_size_3x,
             [](std::byte* page, std::int32_t n) {
                 put_f64(page + 56, double(n));  // Player.PositionX
                 put_i32(page + 4, 5);
                 put_i32(page, 3);
             },
             [](const std::string& name) { return std::make_shared<R3eBridge>(name); });
     }},
    {"iRacing", 9996, [] { return std::make_unique<IRacingGame>(); }},
    {"Flight Simulator 2020", 49000, [] { return std::make_unique<FlightSimulatorGame>(); }},
    {"rFactor2", 12617, [] { return std::make_unique<RFactor2Game>(); }},
};

}  // namespace

int main() {
    const auto unavailable = testing::in_network_namespace([] {
        for (const Case& c : cases) measure(c, "127.0.0.52");
    });
    if (unavailable) {
        std::printf("Not measured: %s\n", unavailable->c_str());
        return 1;
    }
}
