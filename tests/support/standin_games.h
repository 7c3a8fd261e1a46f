#pragma once
// The five synchronising games as stand-ins that start and quit on demand, under names of their
// own, each with the bridge that reads it: for the benchmarks that run every bridge's session.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/games/acc/acc.h"
#include "core/games/flight_simulator/flight_simulator.h"
#include "core/games/iracing/iracing.h"
#include "core/games/raceroom/raceroom.h"
#include "core/games/rfactor2/rfactor2.h"
#include "core/platform/shared_memory.h"
#include "core/sync/bytes.h"
#include "support/flight_simulator_standin.h"
#include "support/iracing_standin.h"
#include "support/page_updater.h"
#include "support/rf2_stand_in.h"
#include "support/temp_folder.h"
#include "support/unique_name.h"

namespace velmorane::testing {

// A stand-in game that can quit and come back. Its bridge reads it under names of its own.
class StandInGame {
public:
    virtual ~StandInGame() = default;
    virtual std::shared_ptr<sync::Bridge> bridge() = 0;
    virtual void start() = 0;
    virtual void quit() = 0;
};

// A game that publishes a page, rewritten every 3 ms while it runs. On quitting it writes
// `leaving` into it, then closes it.
class PageGame : public StandInGame {
public:
    using Write = std::function<void(std::byte*, std::int32_t)>;
    PageGame(std::size_t size, Write update, Write leaving,
             std::function<std::shared_ptr<sync::Bridge>(const std::string&)> make)
        : name_(unique_name("Local\\velmorane_standin")),
          size_(size),
          update_(std::move(update)),
          leaving_(std::move(leaving)),
          make_(std::move(make)) {}
    ~PageGame() override { quit(); }
    std::shared_ptr<sync::Bridge> bridge() override { return make_(name_); }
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
    std::function<std::shared_ptr<sync::Bridge>(const std::string&)> make_;
    std::optional<platform::SharedMemory> page_;
    std::optional<PageUpdater> updater_;  // stopped before the page goes
};

class IRacingGame : public StandInGame {
public:
    ~IRacingGame() override { quit(); }
    std::shared_ptr<sync::Bridge> bridge() override { return std::make_shared<sync::IrBridge>(name_); }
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
    const std::string name_ = unique_name("Local\\velmorane_standin_irsdk");
    std::optional<StandInIRacing> game_;
    std::optional<PageUpdater> updater_;
};

// With the stand-in SimConnect library `library` placed in a program folder of its own.
class FlightSimulatorGame : public StandInGame {
public:
    explicit FlightSimulatorGame(const std::string& library) {
        StandInFlightSimulator::place_library(program_.path(), library);
    }
    std::shared_ptr<sync::Bridge> bridge() override {
        // The simulator's process is not looked for: only the test's page plays the simulator.
        return std::make_shared<sync::FsBridge>(program_ / "SimConnect/SimConnect.dll", sync::fs2020_edition(),
                                                [] { return std::vector<platform::ProcessId>{}; });
    }
    void start() override { simulator_.start(); }
    void quit() override { simulator_.close(); }

private:
    TempFolder program_;
    StandInFlightSimulator simulator_;
};

// The plug-in's buffers, and the game's process in a process list of the benchmark's own.
class RFactor2Game : public StandInGame {
public:
    ~RFactor2Game() override { quit(); }
    std::shared_ptr<sync::Bridge> bridge() override {
        sync::ProcessView processes{
            [this] { return running_ ? std::vector<platform::ProcessId>{pid} : std::vector<platform::ProcessId>{}; },
            [this](platform::ProcessId id) -> std::optional<std::string> {
                if (running_ && id == pid) return "rFactor2.exe";
                return std::nullopt;
            }};
        return std::make_shared<sync::Rf2Bridge>(sync::Rf2Source{buffers_, processes, 0});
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
    UniqueRf2Buffers buffers_;
    std::optional<Rf2StandIn> game_;
    std::atomic<bool> running_{false};
};

// A game, where its bridge sends (the simulator's port) and how long its datagrams are.
struct GameCase {
    const char* name;
    std::uint16_t port;
    std::size_t datagram_size;
    std::function<std::unique_ptr<StandInGame>()> make;
};

// The five; Flight Simulator 2020 through the stand-in SimConnect library
// `simconnect_standin`.
inline std::vector<GameCase> standin_games(const std::string& simconnect_standin) {
    using namespace sync;
    return {
        {"Assetto Corsa Competizione", 9996, acc_datagram_size,
         [] {
             return std::make_unique<PageGame>(
                 acc_page_size, [](std::byte* page, std::int32_t n) { put_i32(page, n); },
                 [](std::byte* page, std::int32_t) { put_i32(page, 0); },  // packetId: publishes nothing
                 [](const std::string& name) { return std::make_shared<AccBridge>(name); });
         }},
        {"iRacing", 9996, ir_datagram_size, [] { return std::make_unique<IRacingGame>(); }},
        {"RaceRoom Racing Experience", 17035, r3e_datagram_size,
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
        {"Flight Simulator 2020", 49000, fs_datagram_size,
         [simconnect_standin] { return std::make_unique<FlightSimulatorGame>(simconnect_standin); }},
        {"rFactor2", 12617, rf2_datagram_size, [] { return std::make_unique<RFactor2Game>(); }},
    };
}

}  // namespace velmorane::testing
