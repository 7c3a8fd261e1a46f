// velmorane-cli configure GAME FILE ADDRESS: "Configurer" as the window runs it, with FILE
// as the file chosen with "Rechercher".
#include <iostream>
#include <memory>

#include "commands.h"
#include "core/adapters/file_adapter.h"
#include "core/address.h"
#include "core/catalogue.h"
#include "core/platform/system.h"
#include "terminal_shell.h"

namespace velmorane::cli {

int run_configure(const std::vector<std::string>& args) {
    if (args.size() != 3) {
        std::cerr << "usage: velmorane-cli configure GAME FILE ADDRESS" << std::endl;
        return 2;
    }
    const std::string& game = args[0];
    const std::string& file = args[1];
    const std::string& address = args[2];

    const auto index = find_game(game);
    if (!index) {
        std::cerr << "velmorane-cli: unknown game '" << game << "'" << std::endl;
        return 2;
    }
    if (std::string(games()[*index].method) != "udp" || game == no_game_name) {
        std::cerr << "velmorane-cli: " << game << " does not edit a file" << std::endl;
        return 2;
    }
    if (!address_valid(address)) {
        std::cerr << "velmorane-cli: '" << address << "' is not a valid simulator address" << std::endl;
        return 2;
    }

    TerminalShell shell;
    SharedState& state = shell.state();
    state.app_dir = platform::program_folder();
    state.sync_list = sync_list();
    state.file_config_list = file_config_list();
    shell.select_game(game);

    // The adapter that serves "Configurer" now: rFactor 2 after its set-up serves "Synchroniser".
    const auto adapter = std::dynamic_pointer_cast<FileAdapter>(state.core);
    if (!adapter || state.method != "udp") {
        std::cerr << "velmorane-cli: " << game << " does not edit a file in this build" << std::endl;
        return 2;
    }
    state.setup_file = file;
    if (const auto result = adapter->edit_setups(state.game_name, file, address)) shell.add_text_line(*result);
    state.setup_file.reset();
    shell.display_file();
    return adapter->last_edit_ok().value_or(false) ? 0 : 1;
}

}  // namespace velmorane::cli
