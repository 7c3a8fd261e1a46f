#include "core/game_switch.h"

#include <stdexcept>

#include "core/adapter.h"
#include "core/catalogue.h"
#include "core/diagnostic.h"

namespace velmorane {

void refresh_game(Host& host, const std::string& display_name) {
    host.fill_config_layout(display_name);
    SharedState& state = host.state();
    state.game_name = display_name;
    state.unit = nullptr;
    state.setup_file.reset();
    host.display_file();
    try {
        const auto index = find_game(display_name);
        if (!index) throw std::runtime_error("no catalogue entry named " + display_name);
        const GameEntry& entry = games()[*index];
        state.unit = &entry.unit;
        host.show_game_picture(entry.unit.image_key);
        auto adapter = entry.make_adapter();
        state.core = adapter;
        adapter->init(host);
        // A nested switch may have installed another adapter meanwhile: greet with the last one,
        // and keep it alive for the length of the call.
        auto current = state.core;
        current->refresh_msg();
    } catch (const GameUnavailable& e) {
        host.add_group({e.what()});
    } catch (const std::exception& e) {
        diagnostic(std::string("Game switch failed: ") + e.what());
        host.add_group({"Fonctionnalit\u00e9 \u00e0 d\u00e9velopper !!!"});
    }
}

}  // namespace velmorane
