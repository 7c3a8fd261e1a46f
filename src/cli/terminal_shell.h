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
    std::optional<std::string> openFileNameDialog(const std::string& advice,
                                                  const std::string& searched_file,
                                                  const std::string& file_path) override;
    void set_sync_caption(const std::string& caption) override { sync_caption_ = caption; }
    void set_lamp(Lamp lamp) override;
    void set_address_enabled(bool) override {}
    void set_address_text(const std::string& text) override { address_ = text; }
    void set_chooser_enabled(bool) override {}
    void select_game(const std::string& display_name) override;

    void fill_config_layout(const std::string&) override {}
    void display_file() override {}
    void show_game_picture(const std::string&) override {}

    // The file that the next file dialog answers with; none answers as a cancel.
    void set_dialog_answer(std::optional<std::string> file) { dialog_answer_ = std::move(file); }
    const std::string& sync_caption() const { return sync_caption_; }

private:
    std::mutex mutex_;
    std::optional<std::string> dialog_answer_;
    std::string sync_caption_ = "Synchroniser";
    std::string address_;
};

}  // namespace velmorane::cli
