#pragma once
// The fixed, ordered catalogue of games: one row per game, naming the game's unit.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/adapter.h"
#include "core/game_unit.h"
#include "core/games/no_game/no_game.h"

namespace velmorane {

struct GameEntry {
    const char* display_name;
    // The catalogue's method: "sync" entries get the synchronisation rows, every other entry
    // the file rows. The adapter's own method, set by its init, decides everything else.
    Method method;
    const GameUnit& unit;

    // A new adapter for the game (a test's stand-in while one is set).
    std::shared_ptr<Adapter> make_adapter() const;
    // The panel's rows for the game, before its adapter exists.
    Rows rows() const;
};

constexpr std::size_t game_count = 23;
const std::array<GameEntry, game_count>& games();

// Position of the entry with exactly this display name.
std::optional<std::size_t> find_game(const std::string& display_name);

std::vector<std::string> display_names();
std::vector<std::string> sync_list();         // method "sync", catalogue order
std::vector<std::string> file_config_list();  // every other entry, catalogue order

// Tests put an adapter of their own in place of a game's: while a maker is set for a unit, its
// entry makes adapters with it. An empty maker removes it.
using AdapterMaker = std::function<std::shared_ptr<Adapter>()>;
void set_adapter_stand_in(const GameUnit& unit, AdapterMaker make);

}  // namespace velmorane
