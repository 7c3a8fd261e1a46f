#pragma once
// A window stand-in for core tests: it records everything the core asks of it.

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/game_switch.h"
#include "core/shell.h"

namespace velmorane::testing {

class FakeHost : public Host {
public:
    void add_text_line(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(text);
    }
    void post(std::function<void()> task) override {
        std::lock_guard<std::mutex> lock(post_mutex);
        task();
    }
    std::optional<std::string> openFileNameDialog(const std::string& advice, const std::string& searched_file,
                                                  const std::string& file_path) override {
        dialogs.push_back({advice, searched_file, file_path});
        return dialog_answer;
    }
    void set_sync_caption(const std::string& caption) override { sync_caption = caption; }
    void set_lamp(Lamp l) override {
        std::lock_guard<std::mutex> lock(mutex);
        lamps.push_back(l);
    }
    void set_address_enabled(bool enabled) override { address_enabled = enabled; }
    void set_address_text(const std::string& text) override { address_text = text; }
    void set_chooser_enabled(bool enabled) override { chooser_enabled = enabled; }
    void select_game(const std::string& name) override {
        selections.push_back(name);
        if (name != state().game_name) refresh_game(*this, name);
    }
    void fill_config_layout(const std::string& name) override { rows_for.push_back(name); }
    void display_file() override { ++display_file_calls; }
    void show_game_picture(const std::string& key) override { picture = key; }
    void sync_interrupted() override { ++interruptions; }

    std::vector<std::string> snapshot_lines() {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }

    struct Dialog {
        std::string advice, searched_file, file_path;
    };
    std::mutex mutex, post_mutex;
    std::vector<std::string> lines;
    std::vector<Lamp> lamps;
    std::vector<Dialog> dialogs;
    std::optional<std::string> dialog_answer;
    std::string sync_caption = "Synchroniser";
    std::string address_text;
    bool address_enabled = true;
    bool chooser_enabled = true;
    std::vector<std::string> selections;
    std::vector<std::string> rows_for;
    int display_file_calls = 0;
    std::atomic<int> interruptions{0};
    std::string picture;
};

}  // namespace velmorane::testing
