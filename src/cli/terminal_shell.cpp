#include "terminal_shell.h"

#include <iostream>

#include "command_support.h"
#include "core/catalogue.h"
#include "core/game_switch.h"
#include "core/platform/system.h"

namespace velmorane::cli {

TerminalShell::TerminalShell() {
    SharedState& s = state();
    s.app_dir = platform::program_folder();
    s.game_name = no_game_name;
    s.sync_list = sync_list();
    s.file_config_list = file_config_list();
}

void TerminalShell::add_text_line(const std::string& text) {
    // One write per entry: a diagnostic line from a worker never lands inside it.
    std::lock_guard<std::mutex> lock(output_mutex_);
    std::cout << (text + '\n') << std::flush;
}

void TerminalShell::post(std::function<void()> task) {
    // No event loop here: run the task at once, one at a time, in the order handed over.
    std::lock_guard<std::recursive_mutex> lock(post_mutex_);
    task();
}

void TerminalShell::set_lamp(Lamp lamp) {
    static const char* const names[] = {"red", "yellow", "green"};
    std::lock_guard<std::mutex> lock(output_mutex_);
    std::cerr << "lamp: " << names[static_cast<int>(lamp)] << std::endl;
}

void TerminalShell::sync_interrupted() { stop_request().request_stop(); }

void TerminalShell::select_game(const std::string& display_name) {
    if (display_name == state().game_name) return;
    refresh_game(*this, display_name);
}

}  // namespace velmorane::cli
