#include "core/game_watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "core/games/acc/acc.h"
#include "core/games/raceroom/raceroom.h"
#include "core/platform/files.h"
#include "core/platform/system.h"
#include "core/sync/bytes.h"
#include "support/scratch_state_folder.h"
#include "support/stand_in_process.h"
#include "support/sync_test_support.h"

namespace velmorane {
namespace {

using namespace std::chrono_literals;
using testing::FakeHost;
using testing::GamePage;
using testing::StandInProcess;
using testing::wait_until;

// The names the games' processes go by, as the tools of this field watch for them.
TEST(WatchedGames, EachGameGoesByItsOwnProcessNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"AC2-Win64-Shipping.exe", "Assetto Corsa Competizione"},
        {"ac2-win64-shipping.EXE", "Assetto Corsa Competizione"},
        {"AssettoCorsaEVO.exe", "Assetto Corsa EVO"},
        {"Assetto Corsa EVO.exe", "Assetto Corsa EVO"},
        {"acr.exe", "Assetto Corsa Rally"},
        {"acr-Win64-Shipping.exe", "Assetto Corsa Rally"},
        {"FlightSimulator.exe", "Flight Simulator 2020"},
        {"FlightSimulator2024.exe", "Flight Simulator 2024"},
        {"iRacingSim64DX11.exe", "iRacing"},
        {"Le Mans Ultimate.exe", "Le Mans Ultimate"},
        {"RRRE64.exe", "RaceRoom Racing Experience"},
        {"RRRE.exe", "RaceRoom Racing Experience"},
        {"rFactor2.exe", "rFactor2"},
        {"RFACTOR2.EXE", "rFactor2"},
        {"F1_22.exe", "F1 22"},
        {"F1_25.exe", "F1 25"},
        {"WRC.exe", "EA SPORTS WRC"},
        {"WRC-Win64-Shipping.exe", "EA SPORTS WRC"},
        // Launchers, games that send by themselves, and names that only look alike.
        {"AssettoCorsa.exe", nullptr},
        {"acs.exe", nullptr},
        {"iRacingUI.exe", nullptr},
        {"rFactor2 Launcher.exe", nullptr},
        {"start_protected_game.exe", nullptr},
        {"RRRE64.exe.bak", nullptr},
        {"AC2-Win64-Shipping", nullptr},
        {"X-Plane.exe", nullptr},
        {"F1_2019.exe", nullptr},
        {"", nullptr},
    };
    for (const auto& [name, game] : cases) {
        const GameEntry* entry = watched_game(name);
        if (!game) {
            EXPECT_EQ(entry, nullptr) << name;
        } else {
            ASSERT_NE(entry, nullptr) << name;
            EXPECT_STREQ(entry->display_name, game) << name;
        }
    }
}

// A stand-in game under one of the real games' executable names: a copy of the idle stand-in
// program, run as a process of its own.
class GameProcess {
public:
    // In a folder of its own: the core's tests run side by side, several under the same names.
    explicit GameProcess(std::string file_name)
        : folder_(testing::unique_name("watched")), file_(folder_ + "/" + std::move(file_name)) {
        const std::string tests = platform::program_folder() + "/";
        platform::create_folders(tests + folder_);
        platform::copy_file(tests + VELMORANE_EVO_STAND_IN, tests + file_);
        process_ = std::make_unique<StandInProcess>(file_, std::vector<std::string>{});
    }
    ~GameProcess() {
        process_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::u8path(platform::program_folder() + "/" + folder_), ignored);
    }
    bool started() const { return process_->started(); }
    platform::ProcessId id() const { return process_->id(); }
    void end() { process_->end(); }

private:
    std::string folder_, file_;
    std::unique_ptr<StandInProcess> process_;
};

// The running programs as a watcher sees them, narrowed to the processes this test started: the
// core's tests run side by side, each with stand-ins under the same games' names.
class OwnPrograms {
public:
    template <class Process>
    const Process& add(const Process& process) {
        std::lock_guard<std::mutex> lock(mutex_);
        ids_.insert(process.id());
        return process;
    }
    GameWatcher::Programs programs() {
        return [this] {
            auto all = platform::running_programs();
            std::lock_guard<std::mutex> lock(mutex_);
            all.erase(std::remove_if(all.begin(), all.end(),
                                     [&](const platform::RunningProgram& p) { return !ids_.count(p.id); }),
                      all.end());
            return all;
        };
    }

private:
    std::mutex mutex_;
    std::set<platform::ProcessId> ids_;
};

// The window's timer: polls the watcher every interval on a thread of its own, which stands for
// the GUI thread, until the object ends.
class Polling {
public:
    explicit Polling(GameWatcher& watcher)
        : thread_([this, &watcher] {
              std::unique_lock<std::mutex> lock(mutex_);
              while (!done_) {
                  watcher.poll();
                  wake_.wait_for(lock, GameWatcher::interval, [this] { return done_; });
              }
              watcher.stop();
          }) {}
    ~Polling() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

// Stands the test's own page in for a game's.
class PageStandIn {
public:
    PageStandIn(const GameUnit& unit, sync::SyncAdapter::Description description) : unit_(unit) {
        set_adapter_stand_in(unit, [description] { return std::make_shared<sync::SyncAdapter>(description); });
    }
    ~PageStandIn() { set_adapter_stand_in(unit_, nullptr); }

private:
    const GameUnit& unit_;
};

// From a process's start to the session's first datagram: the next poll, then the session's first
// cycle; with room for a busy machine.
constexpr auto start_bound = GameWatcher::interval + 2s;

TEST(GameWatcher, RunsEachGamesSessionWhileItsProcessRuns) {
    testing::ScratchStateFolder state;
    GamePage acc_page(sync::acc_page_size);
    sync::put_i32(acc_page.at(0), 7);  // packetId
    GamePage r3e_page(sync::r3e_page_size);
    sync::put_i32(r3e_page.at(0), 2);   // VersionMajor
    sync::put_i32(r3e_page.at(4), 14);  // VersionMinor
    const PageStandIn acc(acc_unit, acc_family_adapter("Assetto Corsa Competizione", "acc", [name = acc_page.name] {
                              return std::make_shared<sync::AccBridge>(name);
                          }));
    const PageStandIn r3e(
        raceroom_unit, {"", "Pour RaceRoom Racing Experience, appuyez sur le bouton \"Synchroniser\".",
                        "Bonne route :)", [name = r3e_page.name] { return std::make_shared<sync::R3eBridge>(name); }});
    platform::UdpReceiver acc_simulator("127.0.0.111", sync::acc_udp_port);
    platform::UdpReceiver r3e_simulator("127.0.0.111", raceroom_unit.port);

    FakeHost host;
    OwnPrograms own;
    GameWatcher watcher(host, "127.0.0.111", own.programs());
    {
        Polling polling(watcher);
        std::this_thread::sleep_for(100ms);  // a first look at a PC without games
        GameProcess competizione("AC2-Win64-Shipping.exe");
        ASSERT_TRUE(own.add(competizione).started());
        const auto first = acc_simulator.receive(std::chrono::duration_cast<std::chrono::milliseconds>(start_bound));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->bytes.size(), sync::acc_datagram_size);

        // The first game keeps the simulator while it runs.
        GameProcess raceroom("RRRE64.exe");
        ASSERT_TRUE(own.add(raceroom).started());
        EXPECT_FALSE(r3e_simulator.receive(std::chrono::duration_cast<std::chrono::milliseconds>(start_bound)));

        competizione.end();
        EXPECT_TRUE(wait_until([&] { return testing::count(host, "Synchronisation STOPPEE!") == 1; }, start_bound));
        const auto next = r3e_simulator.receive(std::chrono::duration_cast<std::chrono::milliseconds>(start_bound));
        ASSERT_TRUE(next);
        EXPECT_EQ(next->bytes.size(), sync::r3e_datagram_size);

        raceroom.end();
        EXPECT_TRUE(wait_until([&] { return testing::count(host, "Synchronisation STOPPEE!") == 2; }, start_bound));
    }
    EXPECT_EQ(testing::count(host, "Synchronisation en cours..."), 2u);
    EXPECT_EQ(host.selections, (std::vector<std::string>{"Assetto Corsa Competizione", "RaceRoom Racing Experience"}));
    EXPECT_EQ(testing::count(host, "Synchronisation avec Assetto Corsa Competizione REUSSIE!"), 1u);
    EXPECT_EQ(testing::count(host, "Synchronisation avec RaceRoom Racing Experience REUSSIE!"), 1u);
    EXPECT_EQ(host.lamps.back(), Lamp::red);
}

TEST(GameWatcher, AGameNotSetUpYetGetsOneLineAndNoSession) {
    testing::ScratchStateFolder state;  // no state file: rFactor 2's plug-in is not installed
    FakeHost host;
    OwnPrograms own;
    GameWatcher watcher(host, "127.0.0.113", own.programs());
    StandInProcess game(VELMORANE_RF2_STAND_IN, {"--no-plugin"});
    ASSERT_TRUE(own.add(game).started());
    for (int look = 0; look < 3; ++look) watcher.poll();
    EXPECT_EQ(host.snapshot_lines(), (std::vector<std::string>{needs_setup_line("rFactor2"), spacer}));
    EXPECT_TRUE(host.selections.empty());
    EXPECT_EQ(watcher.game(), nullptr);

    // Told again once the game has ended and runs anew.
    game.end();
    watcher.poll();
    StandInProcess again(VELMORANE_RF2_STAND_IN, {"--no-plugin"});
    ASSERT_TRUE(own.add(again).started());
    watcher.poll();
    EXPECT_EQ(testing::count(host, needs_setup_line("rFactor2")), 2u);
}

TEST(GameWatcher, LeavesAloneASessionTheUserStoppedWhileTheGameRuns) {
    testing::ScratchStateFolder state;
    GamePage acc_page(sync::acc_page_size);
    const PageStandIn acc(acc_unit, acc_family_adapter("Assetto Corsa Competizione", "acc", [name = acc_page.name] {
                              return std::make_shared<sync::AccBridge>(name);
                          }));
    FakeHost host;
    OwnPrograms own;
    GameWatcher watcher(host, "127.0.0.112", own.programs());
    GameProcess competizione("AC2-Win64-Shipping.exe");
    ASSERT_TRUE(own.add(competizione).started());
    watcher.poll();
    ASSERT_TRUE(host.state().core->sync_running());
    host.state().core->sync_mgr("127.0.0.112");  // "Arrêter la synchronisation"
    watcher.poll();
    EXPECT_FALSE(host.state().core->sync_running());
    EXPECT_EQ(testing::count(host, "Synchronisation en cours..."), 1u);

    competizione.end();
    watcher.poll();
    EXPECT_EQ(testing::count(host, "Synchronisation STOPPEE!"), 1u);

    // A session the user started keeps the simulator when a game starts.
    host.state().core->sync_mgr("127.0.0.112");
    GameProcess again("AC2-Win64-Shipping.exe");
    ASSERT_TRUE(own.add(again).started());
    watcher.poll();
    EXPECT_EQ(testing::count(host, "Synchronisation en cours..."), 2u);
    EXPECT_EQ(host.selections.size(), 1u);
    EXPECT_EQ(watcher.game(), nullptr);
    host.state().core->sync_mgr("127.0.0.112");
}

}  // namespace
}  // namespace velmorane
