#pragma once
// What the program knows of one game, declared at the end of the game's own file under
// src/core/games/: the adapter that serves it, where its telemetry reaches the simulator, the
// datagram this program sends for it, the panel's rows when they follow the game's own state, and
// where its file may be on this PC. The catalogue names one unit per row; the simulator's ports,
// what `listen` decodes, the panel's rules and the search for the games' files are read from the
// units.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/adapter.h"
#include "core/link_check.h"

namespace velmorane {

namespace sync {
struct DatagramLayout;
}
namespace locate {
struct Places;
}

// The rows of the configuration panel: none (the no-game entry), the file rows ("Rechercher",
// "Configurer") or the synchronisation rows ("Synchroniser", the lamp).
enum class Rows { none, file, sync };

struct GameUnit {
    // The game's key: its tile picture in img/ ("acc.png") and the folder of its copy sets in the
    // state folder.
    const char* image_key;
    const char* adapter_name;  // the class that serves the game: "ACC_Func"
    std::shared_ptr<Adapter> (*make_adapter)();
    // The simulator port the game's telemetry reaches; 0 where the game's own app chooses it.
    std::uint16_t port = 0;
    // The datagram this program sends for the game; none where the game sends its own stream.
    const sync::DatagramLayout& (*datagram)() = nullptr;
    // The panel's rows, where they follow the game's own state; else the catalogue's method
    // decides them.
    Rows (*rows)() = nullptr;
    // Where the file that the game's "Configurer" needs may be (core/locate/finder.h); none for a
    // game that edits no file.
    const locate::Places* places = nullptr;
    // What the game's link to the simulator needs on this PC, checked (core/link_check.h); none
    // for a game whose link needs nothing there.
    LinkCheck link = nullptr;
    // The file names of the game's own running program ("AC2-Win64-Shipping.exe"), compared
    // without case; none for a game whose process nobody watches for.
    const std::vector<std::string>& (*process_names)() = nullptr;
};

// Whether a process whose executable is `executable_name` is the unit's game: one of its process
// names, letter case aside.
bool runs_as_game(const GameUnit& unit, const std::string& executable_name);

template <class GameAdapter>
std::shared_ptr<Adapter> make_adapter() {
    return std::make_shared<GameAdapter>();
}

}  // namespace velmorane
