#include "catalogue.h"

#include <functional>
#include <map>
#include <stdexcept>

#include "adapters/no_game.h"
#include "adapters/pending.h"
#include "adapters/settings_writers.h"

namespace velmorane {

const std::array<GameEntry, game_count>& games() {
    static const std::array<GameEntry, game_count> table{{
        {no_game_name, "no_game", "NO_GAME_Func", "udp"},
        {"Assetto Corsa", "ac1", "AC1_Func", "udp"},
        {"Assetto Corsa Competizione", "acc", "ACC_Func", "sync"},
        {"DiRT 4", "dirt4", "D4_Func", "udp"},
        {"DiRT RALLY 2.0", "dr2", "DR2_Func", "udp"},
        {"F1 2018", "f1_2018", "F18_Func", "udp"},
        {"F1 2019", "f1_2019", "F19_Func", "udp"},
        {"Flight Simulator 2020", "fs20", "FS_Func", "sync"},
        {"iRacing", "iracing", "IR_Func", "sync"},
        {"KartKraft", "kkraft", "KKraft_Func", "udp"},
        {"RaceRoom Racing Experience", "r3e", "R3E_Func", "sync"},
        {"rFactor2", "rf2", "RF2_Func", "udp"},
        {"X-Plane 11", "xp11", "XP11_Func", "udp"},
        {"X-Plane 12", "xp12", "XP12_Func", "udp"},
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
        if ((std::string(g.method) == "sync") == want_sync) out.emplace_back(g.display_name);
    return out;
}

template <class T>
std::shared_ptr<Adapter> make() { return std::make_shared<T>(); }

std::function<std::shared_ptr<Adapter>()> pending(const char* name) {
    return [name] { return std::make_shared<PendingAdapter>(name); };
}

// The settings writers, or pending in a build that carries none.
std::function<std::shared_ptr<Adapter>()> writer(const char* name) {
    return [name]() -> std::shared_ptr<Adapter> {
        if (auto adapter = make_settings_writer(name)) return adapter;
        return std::make_shared<PendingAdapter>(name);
    };
}
}  // namespace

std::vector<std::string> display_names() {
    std::vector<std::string> out;
    for (const auto& g : games()) out.emplace_back(g.display_name);
    return out;
}
std::vector<std::string> sync_list() { return names_where(true); }
std::vector<std::string> file_config_list() { return names_where(false); }

std::shared_ptr<Adapter> make_adapter(const std::string& adapter_name) {
    static const std::map<std::string, std::function<std::shared_ptr<Adapter>()>> factory{
        {"NO_GAME_Func", make<NO_GAME_Func>},
        {"AC1_Func", pending("AC1_Func")},
        {"ACC_Func", pending("ACC_Func")},
        {"D4_Func", writer("D4_Func")},
        {"DR2_Func", writer("DR2_Func")},
        {"F18_Func", writer("F18_Func")},
        {"F19_Func", writer("F19_Func")},
        {"FS_Func", pending("FS_Func")},
        {"IR_Func", pending("IR_Func")},
        {"KKraft_Func", writer("KKraft_Func")},
        {"R3E_Func", pending("R3E_Func")},
        {"RF2_Func", pending("RF2_Func")},
        {"XP11_Func", writer("XP11_Func")},
        {"XP12_Func", writer("XP12_Func")},
    };
    return factory.at(adapter_name)();
}

}  // namespace velmorane
