// velmorane-cli: the configurator's core without a window.
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"

namespace {
void usage() {
    std::cerr << "usage:\n"
                 "  velmorane-cli configure GAME FILE ADDRESS\n"
                 "  velmorane-cli sync GAME ADDRESS [--seconds N]\n"
                 "  velmorane-cli listen [--bind ADDRESS] [--port P]... [--seconds N]\n"
                 "  velmorane-cli restore GAME [--list]\n";
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        usage();
        return 2;
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "configure") return velmorane::cli::run_configure(args);
    if (command == "sync") return velmorane::cli::run_sync(args);
    if (command == "listen") return velmorane::cli::run_listen(args);
    if (command == "restore") return velmorane::cli::run_restore(args);
    usage();
    return 2;
}
