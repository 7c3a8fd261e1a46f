// velmorane-cli sync GAME ADDRESS [--seconds N]: one synchronisation session, as "Synchroniser"
// runs it in the window, until SIGINT, SIGTERM or the end of N seconds stops it, or it fails.
// Exit code 0 when stopped, 1 when the session failed, 2 for a usage error.
#include <iostream>

#include "command_support.h"
#include "commands.h"
#include "core/catalogue.h"
#include "terminal_shell.h"

namespace velmorane::cli {

int run_sync(const std::vector<std::string>& args) {
    Arguments arguments;
    std::optional<std::chrono::milliseconds> seconds;
    try {
        arguments = parse_arguments(args, {"--seconds"});
        seconds = seconds_option(arguments);
        if (arguments.positional.size() != 2) throw std::invalid_argument("GAME and ADDRESS are needed");
    } catch (const std::invalid_argument& e) {
        std::cerr << "velmorane-cli sync: " << e.what() << "\nusage: velmorane-cli sync GAME ADDRESS [--seconds N]"
                  << std::endl;
        return 2;
    }
    const std::string& game = arguments.positional[0];
    const std::string& address = arguments.positional[1];

    const auto index = checked_game(game, address);
    if (!index) return 2;

    watch_stop_signals();
    TerminalShell shell;
    shell.select_game(game);
    const auto adapter = shell.state().core;
    if (!adapter || shell.state().method != Method::sync) {
        const GameEntry& entry = games()[*index];
        if (entry.method == Method::udp && entry.unit.datagram) {
            // It synchronises once "Configurer" has set it up (rFactor 2, its plug-in installed).
            std::cerr << "velmorane-cli: " << game << " is not set up yet: run velmorane-cli configure \"" << game
                      << "\" PATH/" << shell.state().file_name.value_or("FILE") << " ADDRESS first" << std::endl;
            return 2;
        }
        std::cerr << "velmorane-cli: " << game << " does not synchronise" << std::endl;
        return 2;
    }

    adapter->sync_mgr(address);
    wait_for_stop(seconds);
    adapter->sync_mgr(address);
    return adapter->sync_interrupted() ? 1 : 0;
}

}  // namespace velmorane::cli
