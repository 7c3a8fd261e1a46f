// velmorane-cli restore GAME [--list]: the copies kept of GAME's files before "Configurer"
// changed them; without --list, the files of the latest copy set put back in their places, and
// those that "Configurer" wrote where there was none removed.
#include <iostream>

#include "commands.h"
#include "core/catalogue.h"
#include "core/settings/backups.h"

namespace velmorane::cli {

namespace {
int usage() {
    std::cerr << "usage: velmorane-cli restore GAME [--list]" << std::endl;
    return 2;
}
}  // namespace

int run_restore(const std::vector<std::string>& args) {
    std::vector<std::string> games_named;
    bool list = false;
    for (const std::string& arg : args) {
        if (arg == "--list")
            list = true;
        else if (arg.rfind("--", 0) == 0)
            return usage();
        else
            games_named.push_back(arg);
    }
    if (games_named.size() != 1) return usage();
    const std::string& game = games_named.front();
    const auto index = find_game(game);
    if (!index) {
        std::cerr << "velmorane-cli: unknown game '" << game << "'" << std::endl;
        return 2;
    }

    try {
        if (list) {
            const auto sets = settings::copy_sets(games()[*index].unit);
            for (const auto& set : sets) {
                for (const auto& file : set.files) {
                    std::cout << set.name << "  " << file.original;
                    if (file.absent()) std::cout << "  (did not exist: restore removes it)";
                    std::cout << '\n';
                }
            }
            std::cout << std::flush;
            if (!sets.empty()) return 0;
        } else if (const auto restored = settings::restore_latest(games()[*index].unit)) {
            for (const auto& file : restored->files) {
                if (file.absent())
                    std::cout << "Removed " << file.original << ", which did not exist before (" << restored->folder
                              << ")\n";
                else
                    std::cout << "Restored " << file.original << " from " << restored->folder << '\n';
            }
            std::cout << std::flush;
            return 0;
        }
        std::cerr << "velmorane-cli: no copy kept for " << game << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "velmorane-cli restore: " << e.what() << std::endl;
    }
    return 1;
}

}  // namespace velmorane::cli
