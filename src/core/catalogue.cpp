#include "core/catalogue.h"

#include <map>

#include "core/games/acc/acc.h"
#include "core/games/acc/evo.h"
#include "core/games/acc/rally.h"
#include "core/games/assetto_corsa/assetto_corsa.h"
#include "core/games/flight_simulator/flight_simulator.h"
#include "core/games/hardware_settings/hardware_settings.h"
#include "core/games/hardware_settings/newer_games.h"
#include "core/games/iracing/iracing.h"
#include "core/games/kartkraft/kartkraft.h"
#include "core/games/no_game/no_game.h"
#include "core/games/raceroom/raceroom.h"
#include "core/games/rfactor2/lmu.h"
#include "core/games/rfactor2/rfactor2.h"
#include "core/games/xplane/xplane.h"

namespace velmorane {

const std::array<GameEntry, game_count>& games() {
    static const std::array<GameEntry, game_count> table{{
        {no_game_name, Method::udp, no_game_unit},
        {"Assetto Corsa", Method::udp, assetto_corsa_unit},
        {"Assetto Corsa Competizione", Method::sync, acc_unit},
        {"Assetto Corsa EVO", Method::sync, acevo_unit},
        {"Assetto Corsa Rally", Method::sync, acr_unit},
        {"DiRT 4", Method::udp, dirt4_unit},
        {"DiRT RALLY 2.0", Method::udp, dirt_rally2_unit},
        {"EA SPORTS WRC", Method::udp, wrc_unit},
        {"F1 2018", Method::udp, f1_2018_unit},
        {"F1 2019", Method::udp, f1_2019_unit},
        {"F1 22", Method::udp, f1_22_unit},
        {"F1 23", Method::udp, f1_23_unit},
        {"F1 24", Method::udp, f1_24_unit},
        {"F1 25", Method::udp, f1_25_unit},
        {"Flight Simulator 2020", Method::sync, flight_simulator_unit},
        {"Flight Simulator 2024", Method::sync, flight_simulator_2024_unit},
        {"iRacing", Method::sync, iracing_unit},
        {"KartKraft", Method::udp, kartkraft_unit},
        {"Le Mans Ultimate", Method::sync, lmu_unit},
        {"RaceRoom Racing Experience", Method::sync, raceroom_unit},
        {"rFactor2", Method::udp, rfactor2_unit},
        {"X-Plane 11", Method::udp, xplane11_unit},
        {"X-Plane 12", Method::udp, xplane12_unit},
    }};
    return table;
}

std::optional<std::size_t> find_game(const std::string& display_name) {
    const auto& table = games();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (display_name == table[i].display_name) return i;
    return std::nullopt;
}

namespace {

std::vector<std::string> names_where(bool want_sync) {
    std::vector<std::string> out;
    for (const auto& g : games())
        if ((g.method == Method::sync) == want_sync) out.emplace_back(g.display_name);
    return out;
}

std::map<const GameUnit*, AdapterMaker>& stand_ins() {
    static std::map<const GameUnit*, AdapterMaker> makers;
    return makers;
}

}  // namespace

std::vector<std::string> display_names() {
    std::vector<std::string> out;
    for (const auto& g : games()) out.emplace_back(g.display_name);
    return out;
}
std::vector<std::string> sync_list() { return names_where(true); }
std::vector<std::string> file_config_list() { return names_where(false); }

void set_adapter_stand_in(const GameUnit& unit, AdapterMaker make) {
    if (make)
        stand_ins()[&unit] = std::move(make);
    else
        stand_ins().erase(&unit);
}

std::shared_ptr<Adapter> GameEntry::make_adapter() const {
    if (const auto stand_in = stand_ins().find(&unit); stand_in != stand_ins().end()) return stand_in->second();
    return unit.make_adapter();
}

Rows GameEntry::rows() const {
    if (unit.rows) return unit.rows();
    return method == Method::sync ? Rows::sync : Rows::file;
}

}  // namespace velmorane
