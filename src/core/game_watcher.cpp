#include "core/game_watcher.h"

#include <algorithm>

#include "core/diagnostic.h"

namespace velmorane {

const GameEntry* watched_game(const std::string& executable_name) {
    for (const GameEntry& entry : games())
        if (entry.unit.datagram && runs_as_game(entry.unit, executable_name)) return &entry;
    return nullptr;
}

std::string needs_setup_line(const std::string& display_name) {
    return display_name +
           " est lanc\u00e9 mais pas encore configur\u00e9 : choisissez-le et appuyez sur \"Configurer\", puis "
           "relancez le jeu.";
}

GameWatcher::GameWatcher(Shell& shell, std::string address, Programs programs)
    : shell_(shell), address_(std::move(address)), programs_(std::move(programs)) {}

GameWatcher::~GameWatcher() { stop(); }

std::shared_ptr<Adapter> GameWatcher::own_session() const {
    if (!current_) return nullptr;
    auto adapter = current_->adapter.lock();
    if (!adapter || adapter != shell_.state().core || !adapter->sync_running()) return nullptr;
    return adapter;
}

void GameWatcher::stop() {
    if (const auto adapter = own_session()) adapter->sync_mgr(address_);
    current_.reset();
}

void GameWatcher::poll() {
    const std::vector<platform::RunningProgram> programs = programs_();
    const auto runs = [&](platform::ProcessId id, const GameUnit& unit) {
        return std::any_of(programs.begin(), programs.end(), [&](const platform::RunningProgram& program) {
            return program.id == id && runs_as_game(unit, program.name);
        });
    };

    if (current_) {
        if (runs(current_->process, current_->entry->unit)) return;
        diagnostic("Game ended: " + std::string(current_->entry->display_name));
        stop();
    }
    // A game told about is told again only once it has ended and runs anew.
    for (auto it = told_.begin(); it != told_.end();) {
        const bool gone = std::none_of(programs.begin(), programs.end(),
                                       [&](const platform::RunningProgram& program) { return program.id == *it; });
        it = gone ? told_.erase(it) : std::next(it);
    }

    for (const platform::RunningProgram& program : programs) {
        const GameEntry* entry = watched_game(program.name);
        if (!entry || told_.count(program.id)) continue;
        if (entry->rows() != Rows::sync) {
            told_.insert(program.id);
            shell_.add_group({needs_setup_line(entry->display_name)});
            continue;
        }
        // A session of the user's own runs: it keeps the simulator.
        if (shell_.state().core && shell_.state().core->sync_running()) return;
        start(*entry, program.id);
        return;
    }
}

void GameWatcher::start(const GameEntry& entry, platform::ProcessId process) {
    diagnostic("Game started: " + std::string(entry.display_name));
    shell_.select_game(entry.display_name);
    const auto adapter = shell_.state().core;
    // The game's own rules may still refuse it (rFactor 2 whose plug-in has gone): the game
    // switch has said why.
    if (shell_.state().game_name != entry.display_name || shell_.state().method != Method::sync || !adapter) {
        told_.insert(process);
        shell_.add_group({needs_setup_line(entry.display_name)});
        return;
    }
    shell_.set_address_text(address_);
    adapter->sync_mgr(address_);
    current_ = Followed{&entry, process, adapter};
}

}  // namespace velmorane
