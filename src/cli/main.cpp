// velmorane-cli: the configurator's core without a window.
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "core/platform/arguments.h"

namespace {
void usage() {
    std::cerr << "usage:\n"
                 "  velmorane-cli configure GAME [FILE] ADDRESS\n"
                 "  velmorane-cli locate [GAME]\n"
                 "  velmorane-cli sync GAME ADDRESS [--seconds N]\n"
                 "  velmorane-cli watch ADDRESS [--seconds N]\n"
                 "  velmorane-cli listen [--bind ADDRESS] [--port P]... [--seconds N]\n"
                 "  velmorane-cli restore GAME [--list]\n"
                 "  velmorane-cli check GAME ADDRESS [--file FILE] [--copy-simconnect]\n";
}
}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = velmorane::platform::program_arguments(argc, argv);
    if (arguments.empty()) {
        usage();
        return 2;
    }
    const std::string& command = arguments.front();
    const std::vector<std::string> args(arguments.begin() + 1, arguments.end());
    if (command == "configure") return velmorane::cli::run_configure(args);
    if (command == "locate") return velmorane::cli::run_locate(args);
    if (command == "sync") return velmorane::cli::run_sync(args);
    if (command == "watch") return velmorane::cli::run_watch(args);
    if (command == "listen") return velmorane::cli::run_listen(args);
    if (command == "restore") return velmorane::cli::run_restore(args);
    if (command == "check") return velmorane::cli::run_check(args);
    usage();
    return 2;
}
