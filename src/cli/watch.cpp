// velmorane-cli watch ADDRESS [--seconds N]: watching for games, as "Démarrer automatiquement les
// jeux" does in the window: the session of each game that synchronises runs while its process
// runs, with the lines and lamp of `sync`, until SIGINT, SIGTERM or the end of N seconds, or a
// session that fails. Exit code 0 when stopped, 1 when a session failed, 2 for a usage error.
#include <iostream>

#include "command_support.h"
#include "commands.h"
#include "core/address.h"
#include "core/game_watcher.h"
#include "terminal_shell.h"

namespace velmorane::cli {

int run_watch(const std::vector<std::string>& args) {
    Arguments arguments;
    std::optional<std::chrono::milliseconds> seconds;
    try {
        arguments = parse_arguments(args, {"--seconds"});
        seconds = seconds_option(arguments);
        if (arguments.positional.size() != 1) throw std::invalid_argument("ADDRESS is needed");
    } catch (const std::invalid_argument& e) {
        std::cerr << "velmorane-cli watch: " << e.what() << "\nusage: velmorane-cli watch ADDRESS [--seconds N]"
                  << std::endl;
        return 2;
    }
    const std::string& address = arguments.positional[0];
    if (!address_valid(address)) {
        std::cerr << "velmorane-cli: '" << address << "' is not a valid simulator address" << std::endl;
        return 2;
    }

    watch_stop_signals();
    TerminalShell shell;
    GameWatcher watcher(shell, address);
    using Clock = std::chrono::steady_clock;
    const auto end = seconds ? Clock::now() + *seconds : Clock::time_point::max();
    for (;;) {
        watcher.poll();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0 ||
            stop_request().wait_for(std::min<std::chrono::milliseconds>(GameWatcher::interval, left)))
            break;
    }
    watcher.stop();
    const auto adapter = shell.state().core;
    return adapter && adapter->sync_interrupted() ? 1 : 0;
}

}  // namespace velmorane::cli
