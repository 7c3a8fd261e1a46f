// velmorane-cli check GAME ADDRESS [--file FILE] [--copy-simconnect]: whether GAME's link to the
// simulator at ADDRESS is in place on this PC, one line per point, each "ok" or what to do. FILE
// is the game's file to look at (else the best one found on this PC). For Flight Simulator,
// --copy-simconnect first copies the client library of an installed SDK into the program folder.
#include <iostream>
#include <optional>
#include <stdexcept>

#include "command_support.h"
#include "commands.h"
#include "core/catalogue.h"
#include "core/games/flight_simulator/flight_simulator.h"
#include "core/link_check.h"
#include "core/platform/error.h"
#include "core/platform/system.h"

namespace velmorane::cli {

namespace {

int usage() {
    std::cerr << "usage: velmorane-cli check GAME ADDRESS [--file FILE] [--copy-simconnect]" << std::endl;
    return 2;
}

// Copies the SDK's library; false after saying why it could not.
bool copy_simconnect(const sync::FsEdition& edition) {
    const std::string destination = sync::fs_library_path();
    try {
        const std::string source = sync::copy_sdk_library(edition, platform::program_folder());
        std::cout << "SimConnect.dll copi\u00e9 de " << source << " vers " << destination << std::endl;
        return true;
    } catch (const platform::PlatformError& e) {
        std::cerr << "velmorane-cli check: " << e.what() << std::endl;
        if (e.fault() == platform::Fault::denied)
            std::cout << "Acc\u00e8s refus\u00e9 \u00e0 " << destination
                      << " : relancez cette commande en tant qu'administrateur." << std::endl;
        else
            std::cout << "La copie de SimConnect.dll vers " << destination << " a \u00e9chou\u00e9." << std::endl;
    } catch (const std::runtime_error& e) {
        std::cerr << "velmorane-cli check: " << e.what() << std::endl;
        std::cout << "Aucun SDK de " << edition.game << " install\u00e9 sur ce PC ne fournit SimConnect.dll."
                  << std::endl;
    }
    return false;
}

}  // namespace

int run_check(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    std::optional<std::string> file;
    bool copy = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--copy-simconnect") {
            copy = true;
        } else if (args[i] == "--file") {
            if (i + 1 == args.size()) return usage();
            file = args[++i];
        } else if (args[i].rfind("--", 0) == 0) {
            return usage();
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) return usage();
    const auto index = checked_game(positional[0], positional[1]);
    if (!index) return 2;
    const GameEntry& entry = games()[*index];
    const sync::FsEdition* edition = fs_edition_of(entry.unit);
    if (copy && !edition) {
        std::cerr << "velmorane-cli: --copy-simconnect serves Flight Simulator only" << std::endl;
        return 2;
    }

    if (copy && !copy_simconnect(*edition)) return 1;
    const auto points = check_link(entry.unit, LinkQuery::on_this_pc(entry.unit, positional[1], file));
    if (points.empty()) {
        std::cout << "Rien \u00e0 v\u00e9rifier sur ce PC pour " << entry.display_name
                  << " : la synchronisation lit le jeu directement." << std::endl;
        return 0;
    }
    for (const LinkPoint& point : points) std::cout << point.line() << '\n';
    std::cout << std::flush;
    return all_ok(points) ? 0 : 1;
}

}  // namespace velmorane::cli
