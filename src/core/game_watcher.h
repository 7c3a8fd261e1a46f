#pragma once
// Watching for games: while it is on, the program runs the synchronisation session of whichever
// game runs, as if the user had chosen the game and pressed "Synchroniser", and ends it when the
// game ends. Each game's unit names its game's processes; only games that synchronise are
// watched for.
//
// One session at a time: the first game seen keeps it until its process ends; the next game
// running then gets its own. A session the user started is left alone, and so is one the user
// stopped while its game still runs. A game that needs "Configurer" first gets one console line,
// once per run of the game, and no session.
//
// Everything runs on the GUI thread, one look at the running processes per poll(); the caller
// polls every `interval`.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/platform/processes.h"
#include "core/shell.h"

namespace velmorane {

// The catalogue entry whose game a process of that executable name is: the first entry, in
// catalogue order, of a game that synchronises and goes by that name; none for any other program.
const GameEntry* watched_game(const std::string& executable_name);

// The console line for a game that runs but must be set up with "Configurer" first.
std::string needs_setup_line(const std::string& display_name);

class GameWatcher {
public:
    // How often the caller looks: often enough for the session to start within this time of
    // the game, seldom enough to cost nothing while no game runs.
    static constexpr std::chrono::seconds interval{2};

    using Programs = std::function<std::vector<platform::RunningProgram>()>;

    // Watches for games whose sessions send to `address` (already checked).
    GameWatcher(Shell& shell, std::string address, Programs programs = platform::running_programs);
    // Ends the session it started, as stop() does.
    ~GameWatcher();
    GameWatcher(const GameWatcher&) = delete;
    GameWatcher& operator=(const GameWatcher&) = delete;

    // One look at the running processes: ends the session of a game that has ended, then starts
    // the session of a game that runs.
    void poll();
    // Ends the session it started, if it still runs, as "Arrêter la synchronisation" does.
    void stop();

    // The simulator address of the sessions it starts from now on.
    void set_address(const std::string& address) { address_ = address; }
    const std::string& address() const { return address_; }

    // The game whose process it follows; none.
    const GameEntry* game() const { return current_ ? current_->entry : nullptr; }

private:
    struct Followed {
        const GameEntry* entry;
        platform::ProcessId process;
        std::weak_ptr<Adapter> adapter;
    };

    // The running session, when it is the one this watcher started.
    std::shared_ptr<Adapter> own_session() const;
    void start(const GameEntry& entry, platform::ProcessId process);

    Shell& shell_;
    std::string address_;
    Programs programs_;
    std::optional<Followed> current_;
    std::set<platform::ProcessId> told_;  // processes of games not set up, told once
};

}  // namespace velmorane
