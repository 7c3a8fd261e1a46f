#include "terminal_shell.h"

#include <iostream>

#include "core/game_switch.h"

namespace velmorane::cli {

void TerminalShell::add_text_line(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::cout << text << std::endl;
}

void TerminalShell::post(std::function<void()> task) {
    // No event loop here: run the task at once, one at a time, in the order handed over.
    static std::recursive_mutex order;
    std::lock_guard<std::recursive_mutex> lock(order);
    task();
}

std::optional<std::string> TerminalShell::openFileNameDialog(const std::string&, const std::string&,
                                                             const std::string&) {
    return dialog_answer_;
}

void TerminalShell::set_lamp(Lamp lamp) {
    static const char* const names[] = {"red", "yellow", "green"};
    std::lock_guard<std::mutex> lock(mutex_);
    std::cerr << "lamp: " << names[static_cast<int>(lamp)] << std::endl;
}

void TerminalShell::select_game(const std::string& display_name) {
    if (display_name == state().game_name) return;
    refresh_game(*this, display_name);
}

}  // namespace velmorane::cli
