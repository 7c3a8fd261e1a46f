#pragma once
// The window's services for a terminal: console entries go to standard output, one
// line per text line; lamp changes go to standard error as "lamp: red|yellow|green".

#include <mutex>
#include <optional>
#include <string>

#include "core/shell.h"

namespace velmorane::cli {

class TerminalShell : public Host {
public:
    // Starts as the window does: no game chosen, the catalogue's lists, the program folder.
    TerminalShell();

    void add_text_line(const std::string& text) override;
    void post(std::function<void()> task) override;
    // A terminal has no file dialog: the file comes on the command line, so asking is a cancel.
    std::optional<std::string> openFileNameDialog(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    // The button, the address field and the chooser have no terminal form.
    void set_sync_caption(const std::string&) override {}
    void set_lamp(Lamp lamp) override;
    void set_address_enabled(bool) override {}
    void set_address_text(const std::string&) override {}
    void set_chooser_enabled(bool) override {}
    void select_game(const std::string& display_name) override;
    // Ends the command's wait: a session that failed does not go on.
    void sync_interrupted() override;

    void fill_config_layout(const std::string&) override {}
    void display_file() override {}
    void show_game_picture(const std::string&) override {}

private:
    std::mutex output_mutex_;          // one writer at a time on standard output and error
    std::recursive_mutex post_mutex_;  // tasks run one at a time, in the order handed over
};

}  // namespace velmorane::cli
