// velmorane-cli configure GAME [FILE] ADDRESS: "Configurer" as the window runs it, with FILE
// as the file chosen with "Rechercher"; without it, the best file found on this PC.
#include <iostream>
#include <optional>

#include "command_support.h"
#include "commands.h"
#include "core/adapter.h"
#include "core/catalogue.h"
#include "core/file_choice.h"
#include "core/locate/finder.h"
#include "terminal_shell.h"

namespace velmorane::cli {

int run_configure(const std::vector<std::string>& args) {
    if (args.size() != 2 && args.size() != 3) {
        std::cerr << "usage: velmorane-cli configure GAME [FILE] ADDRESS" << std::endl;
        return 2;
    }
    const std::string& game = args.front();
    const std::string& address = args.back();

    const auto index = checked_game(game, address);
    if (!index) return 2;
    if (games()[*index].method != Method::udp || game == no_game_name) {
        std::cerr << "velmorane-cli: " << game << " does not edit a file" << std::endl;
        return 2;
    }

    // Without FILE, the best file found on this PC.
    const bool located = args.size() == 2;
    const auto files = located ? locate::found_files(games()[*index].unit.places) : std::vector<std::string>{args[1]};
    if (files.empty()) {
        std::cerr << "velmorane-cli: no file of " << game << " found on this PC; give its path: "
                  << "velmorane-cli configure GAME FILE ADDRESS" << std::endl;
        return 1;
    }
    const std::string& file = files.front();

    TerminalShell shell;
    SharedState& state = shell.state();
    shell.select_game(game);
    // The file found, named as the window names the file chosen with "Rechercher".
    if (located) shell.add_group({chosen_file_entry + file});

    // The adapter that serves "Configurer" now. rFactor 2's installs its plug-in in either phase
    // of its set-up.
    const auto adapter = state.core;
    std::optional<bool> edited;
    if (adapter) {
        state.setup_file = file;
        if (const auto result = adapter->edit_setups(state.game_name, file, address)) shell.add_text_line(*result);
        state.setup_file.reset();
        shell.display_file();
        edited = adapter->last_edit_ok();
    }
    if (!edited) {
        std::cerr << "velmorane-cli: " << game << " does not edit a file in this build" << std::endl;
        return 2;
    }
    return *edited ? 0 : 1;
}

}  // namespace velmorane::cli
