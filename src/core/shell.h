#pragma once
// The window as the core sees it. Adapters reach the console, the file dialog, the
// "Synchroniser" button, the status lamp, the address field, the game chooser and the
// shared state only through this interface; the Qt window and the terminal front end
// implement it, and tests stand in for it.

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/version.h"

namespace velmorane {

class Adapter;
struct GameUnit;

enum class Lamp { red, yellow, green };

// How an adapter serves its game: by the game's own UDP output, once a file is edited or a
// plug-in installed ("udp"), or by a synchronisation session of this program ("sync").
enum class Method { udp, sync };

// State the window owns for its whole life. Read and written on the GUI thread only.
struct SharedState {
    std::string version = program_version;
    std::string date = release_date;
    std::string app_dir;                        // program folder: holds img/, tools/, Datas/
    std::string game_name;                      // display name of the chosen catalogue entry
    const GameUnit* unit = nullptr;             // its unit, set by the game switch
    std::optional<Method> method;               // none for the no-game entry
    std::optional<std::string> file_name;       // file the current "udp" adapter asks for
    std::optional<std::string> setup_file;      // file chosen with "Rechercher", or none
    std::shared_ptr<Adapter> core;              // current game adapter
    std::vector<std::string> sync_list;         // display names whose method is "sync"
    std::vector<std::string> file_config_list;  // every other display name
};

class Shell {
public:
    virtual ~Shell() = default;

    SharedState& state() { return state_; }
    const SharedState& state() const { return state_; }

    // Console. Callable from any thread: the entry is applied on the GUI thread, in the
    // order of the calls, and the caller never waits for the display.
    virtual void add_text_line(const std::string& text) = 0;
    void add_text_line(const std::optional<std::string>& text) {
        if (text) add_text_line(*text);
    }
    void add_text_line(const char* text) { add_text_line(std::string(text)); }
    // A group of entries, closed by the spacer.
    void add_group(std::initializer_list<std::string> lines) {
        for (const auto& line : lines) add_text_line(line);
        add_text_line(spacer);
    }

    // Runs `task` on the GUI thread, queued after everything handed over before it.
    // Callable from any thread; never blocks.
    virtual void post(std::function<void()> task) = 0;

    // GUI thread only.
    virtual std::optional<std::string> openFileNameDialog(const std::string& advice, const std::string& searched_file,
                                                          const std::string& file_path) = 0;
    virtual void set_sync_caption(const std::string& caption) = 0;
    virtual void set_lamp(Lamp lamp) = 0;
    virtual void set_address_enabled(bool enabled) = 0;
    virtual void set_address_text(const std::string& text) = 0;  // runs the address check
    virtual void set_chooser_enabled(bool enabled) = 0;
    virtual void select_game(const std::string& display_name) = 0;  // runs the switch when it changes
    // A synchronisation session ended on a failure, after its "Synchronisation INTERROMPUE!" line.
    // The window shows it by the lamp and the line alone.
    virtual void sync_interrupted() {}

private:
    SharedState state_;
};

// What the game switch needs of the window besides the adapter services.
class Host : public Shell {
public:
    virtual void fill_config_layout(const std::string& display_name) = 0;
    virtual void display_file() = 0;
    virtual void show_game_picture(const std::string& image_key) = 0;
};

}  // namespace velmorane
