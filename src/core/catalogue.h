#pragma once
// The fixed, ordered catalogue of games and the adapter factory.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapter.h"

namespace velmorane {

struct GameEntry {
    const char* display_name;
    const char* image_key;
    const char* adapter_name;
    const char* method;  // "udp" or "sync"
};

constexpr std::size_t game_count = 14;
const std::array<GameEntry, game_count>& games();

inline const char* const no_game_name = "S\u00e9lectionnez un jeu";

// Position of the entry with exactly this display name.
std::optional<std::size_t> find_game(const std::string& display_name);

std::vector<std::string> display_names();
std::vector<std::string> sync_list();         // method "sync", catalogue order
std::vector<std::string> file_config_list();  // every other entry, catalogue order

// A new adapter for one of the catalogue's adapter names.
std::shared_ptr<Adapter> make_adapter(const std::string& adapter_name);

// Tests put an adapter of their own in place of one of the catalogue's: while a maker is
// set for an adapter name, make_adapter uses it. An empty maker removes it.
using AdapterMaker = std::function<std::shared_ptr<Adapter>()>;
void set_adapter_stand_in(const std::string& adapter_name, AdapterMaker make);

}  // namespace velmorane
