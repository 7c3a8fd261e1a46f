// velmorane-cli locate [GAME]: the files that "Configurer" needs, as the search finds them on this
// PC; for every game that edits a file, its best file.
#include <iostream>

#include "commands.h"
#include "core/catalogue.h"
#include "core/locate/finder.h"

namespace velmorane::cli {

int run_locate(const std::vector<std::string>& args) {
    if (args.size() > 1) {
        std::cerr << "usage: velmorane-cli locate [GAME]" << std::endl;
        return 2;
    }
    locate::Finder finder(platform::search_roots());
    if (args.empty()) {
        for (const GameEntry& entry : games()) {
            if (!entry.unit.places) continue;
            const auto found = finder.files(*entry.unit.places);
            std::cout << entry.display_name << '\t' << (found.empty() ? std::string("-") : found.front()) << '\n';
        }
        std::cout << std::flush;
        return 0;
    }
    const std::string& game = args.front();
    const auto index = find_game(game);
    if (!index) {
        std::cerr << "velmorane-cli: unknown game '" << game << "'" << std::endl;
        return 2;
    }
    const locate::Places* places = games()[*index].unit.places;
    if (!places) {
        std::cerr << "velmorane-cli: " << game << " does not edit a file" << std::endl;
        return 2;
    }
    const auto found = finder.files(*places);
    if (found.empty()) {
        std::cerr << "velmorane-cli: no file of " << game << " found on this PC" << std::endl;
        return 1;
    }
    for (const std::string& file : found) std::cout << file << '\n';
    std::cout << std::flush;
    return 0;
}

}  // namespace velmorane::cli
