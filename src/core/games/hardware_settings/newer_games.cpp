/*
 * Describes five games to the shared relay code and translates their telemetry into streams the
 * simulator reads. Each game has a RelayGame, holding its settings edit, its check and its bridge
 * factory, and a GameUnit, whose callbacks hand that RelayGame to the relay functions. A datagram
 * arrives at the game's local port, passes through the translate of F1Bridge or WrcBridge, and
 * leaves for port 20777. The values written to a settings file and the test that recognises them
 * use the same port constants, so a file that has been set up is known again on the next
 * selection.
 */
#include "core/games/hardware_settings/newer_games.h"

#include "core/locate/places.h"
#include "core/sync/bytes.h"

namespace velmorane {

namespace sync {

// The layout is built by the lambda on the first call and kept for the program's life, so the
// returned reference stays valid. Its total size comes from the F1 2019 size table, not from the
// fields listed, which cover only part of the packet.
const DatagramLayout& f1_motion_datagram() {
    static const DatagramLayout layout = [] {
        DatagramLayout l{f1::sizes_2019[f1::motion], {}, {}};
        // The player's values, at fixed places after the 20 cars.
        const char* names[] = {"suspensionPosition.RL", "suspensionPosition.RR", "suspensionPosition.FL",
                               "suspensionPosition.FR", "localVelocity.x",       "localVelocity.y",
                               "localVelocity.z",       "angularVelocity.x",     "angularVelocity.y",
                               "angularVelocity.z",     "frontWheelsAngle"};
        // Paired with names by index, so both arrays need the same length and order: names[4],
        // localVelocity.x, is read at 1303. The values are 4-byte floats, which gives the steps of
        // 4, but there are gaps after 1235 and after 1323. The last field takes bytes 1339 to
        // 1342.
        const std::size_t offsets[] = {1223, 1227, 1231, 1235, 1303, 1307, 1311, 1315, 1319, 1323, 1339};
        for (std::size_t i = 0; i < std::size(names); ++i) {
            l.fields.push_back({names[i], ValueType::float32, offsets[i]});
            // The first four names, the suspension positions, are known fields but are not shown;
            // the other seven, from localVelocity.x on, are. Reordering names would change which
            // ones this index test leaves out.
            if (i >= 4) l.shown.push_back(names[i]);
        }
        return l;
    }();
    return layout;
}

// The names carry no offsets, so a field's rank in the first list is what places it: speed_ms, the
// eighth 4-byte float, starts at byte 28. Adding or removing a name shifts every field after it.
// The second list picks the eight values to show and must spell them as the first does.
const DatagramLayout& wrc_datagram() {
    static const DatagramLayout layout =
        float_datagram({"run_time",
                        "lap_time",
                        "distance",
                        "progress",
                        "pos_x",
                        "pos_y",
                        "pos_z",
                        "speed_ms",
                        "vel_x",
                        "vel_y",
                        "vel_z",
                        "roll_x",
                        "roll_y",
                        "roll_z",
                        "pitch_x",
                        "pitch_y",
                        "pitch_z",
                        "susp_rl",
                        "susp_rr",
                        "susp_fl",
                        "susp_fr",
                        "susp_vel_rl",
                        "susp_vel_rr",
                        "susp_vel_fl",
                        "susp_vel_fr",
                        "wsp_rl",
                        "wsp_rr",
                        "wsp_fl",
                        "wsp_fr",
                        "throttle",
                        "steering",
                        "brakes",
                        "clutch",
                        "gear",
                        "g_force_lat",
                        "g_force_lon",
                        "current_lap",
                        "rpm",
                        "sli_pro_support",
                        "car_pos",
                        "kers_level",
                        "kers_max_level",
                        "drs",
                        "traction_control",
                        "anti_lock_brakes",
                        "fuel_in_tank",
                        "fuel_capacity",
                        "in_pit",
                        "sector",
                        "sector_1_time",
                        "sector_2_time",
                        "brakes_temp_rl",
                        "brakes_temp_rr",
                        "brakes_temp_fl",
                        "brakes_temp_fr",
                        "tyre_pressure_rl",
                        "tyre_pressure_rr",
                        "tyre_pressure_fl",
                        "tyre_pressure_fr",
                        "laps_completed",
                        "total_laps",
                        "track_length",
                        "last_lap_time",
                        "max_rpm",
                        "idle_rpm",
                        "max_gears"},
                       {"speed_ms", "gear", "g_force_lat", "g_force_lon", "rpm", "throttle", "brakes", "steering"});
    return layout;
}

// The format goes only into the advice text. It is not passed to translator_, so it does not limit
// which datagrams translate accepts.
F1Bridge::F1Bridge(const std::string& game, const std::string& format, RelayEnd end)
    : RelayBridge(
          codemasters_port, game, std::move(end),
          "Choisissez le format " + format + " dans les r\u00e9glages de t\u00e9l\u00e9m\u00e9trie UDP du jeu.") {}

// Turns the translator's outcome into what RelayBridge::read acts on: a packet to forward, a
// description of something unrecognised, or neither.
RelayBridge::Translation F1Bridge::translate(const std::byte* data, std::size_t size) {
    switch (translator_.translate(data, size)) {
        case f1::Outcome::translated: return {{translator_.packet(), translator_.packet_size()}};
        case f1::Outcome::unknown: return {{}, &translator_.unknown()};
        case f1::Outcome::held:
        case f1::Outcome::dropped: break;
    }
    // Reached for held and dropped datagrams. With neither a packet nor a description, read() goes
    // on listening without a message, and the time of its last forwarded datagram stays as it was.
    return {};
}

// The advice names the "wrc" structure because translate recognises a datagram by its size alone,
// and a different structure set in config.json is the likely reason for another size.
WrcBridge::WrcBridge(RelayEnd end)
    : RelayBridge(codemasters_port, "EA SPORTS WRC", std::move(end),
                  "V\u00e9rifiez que le fichier config.json du jeu envoie la structure \"wrc\".") {}

// Makes two datagrams from one update: the extradata one is returned, the custom output waits in
// custom_ for send.
RelayBridge::Translation WrcBridge::translate(const std::byte* data, std::size_t size) {
    // The size must match exactly before anything is decoded, since wrc::extradata gets a pointer
    // and no length. A refused datagram of 100 bytes would be described as "100 octets".
    if (size != wrc::update_size) {
        // Kept in a member because the Translation carries a pointer to this text, which read()
        // uses after translate has returned.
        unknown_ = std::to_string(size) + " octets";
        return {{}, &unknown_};
    }
    const wrc::Floats values = wrc::extradata(data);
    wrc::put_floats(values, extradata_.data());
    // The custom output is computed from the extradata values together with the raw update, so it
    // has to follow the extradata call. Filling both buffers here keeps the pair from the same
    // instant of the game.
    wrc::put_floats(wrc::custom_output(values, data), custom_.data());
    return {{extradata_.data(), extradata_.size()}};
}

// The second datagram does not come from the argument: it is whatever the last accepted update
// left in custom_. A send must therefore follow the translate that produced its datagram, before
// another update overwrites the buffer.
void WrcBridge::send(const Ipv4& address, const Datagram& datagram) {
    Bridge::send(address, datagram);
    Bridge::send(address, {custom_.data(), custom_.size()});
}

}  // namespace sync

namespace settings {

// The port is written from the constant that f1_sends_to_bridge compares with, as "20787", so
// changing it changes both sides. Files set up with an earlier value would then no longer be
// recognised.
Values f1_udp_values(const std::string& format) {
    // The highest rate the games offer, 60 a second; broadcast off, so that the games send to
    // the address given.
    return {{"enabled", "true"}, {"broadcast", "false"},
            {"ip", "127.0.0.1"}, {"port", std::to_string(sync::f1_local_port)},
            {"sendRate", "60"},  {"format", format}};
}

// Answers false when the single udp element cannot be found. The rate and the format are not
// looked at, so a file that sends another format to this port still counts as set up.
bool f1_sends_to_bridge(const std::string& bytes) {
    const auto udp = udp_in_motion_attributes(bytes);
    if (!udp) return false;
    // A missing attribute reads as an empty text, which differs from each value compared below.
    const auto value = [&](const char* name) {
        const auto it = udp->find(name);
        return it == udp->end() ? std::string() : it->second;
    };
    return value("enabled") == "true" && value("broadcast") != "true" && value("ip") == "127.0.0.1" &&
           value("port") == std::to_string(sync::f1_local_port);
}

}  // namespace settings

namespace {

using namespace newer_games;

// The F1 games share one file name, so only the texts and the folder differ between them.
FileGame f1_file(const char* trace, const char* label, const char* first_line, const char* folder) {
    return {trace, "hardware_settings_config.xml", label, first_line, folder, true};
}

// The path is relative to the user's documents folder, wherever that is on this PC.
// relay_configured searches these places through the unit, whereas the C:/Users folder given in
// f1_22_game is only a usual location.
const locate::Places f1_22_places{
    f1_22_steam_app_id, {{locate::Base::documents, "My Games/F1 22/hardwaresettings/hardware_settings_config.xml"}}};
const locate::Places f1_23_places{
    f1_23_steam_app_id, {{locate::Base::documents, "My Games/F1 23/hardwaresettings/hardware_settings_config.xml"}}};
const locate::Places f1_24_places{
    f1_24_steam_app_id, {{locate::Base::documents, "My Games/F1 24/hardwaresettings/hardware_settings_config.xml"}}};
const locate::Places f1_25_places{
    f1_25_steam_app_id, {{locate::Base::documents, "My Games/F1 25/hardwaresettings/hardware_settings_config.xml"}}};
const locate::Places wrc_places{wrc_steam_app_id, {{locate::Base::documents, "My Games/WRC/telemetry/config.json"}}};

// The relay code calls a game's edit with the file's bytes alone. Making the format a template
// argument gives each game a plain function of that shape without a separate body.
template <const char* Format>
std::string edit_f1(const std::string& bytes) {
    return settings::edit_udp_in_motion(bytes, settings::f1_udp_values(Format));
}
// Named arrays are needed because a string literal cannot be a template argument. The bridge
// factories below use the same arrays, so the format written to the file and the one named in the
// advice agree.
constexpr char format_2022[] = "2022", format_2023[] = "2023", format_2024[] = "2024", format_2025[] = "2025";

// Both WRC functions bind the same port, so what the edit writes is what the check looks for.
std::string edit_wrc(const std::string& bytes) { return settings::edit_wrc_config(bytes, sync::wrc_local_port); }
bool wrc_sends_to_bridge(const std::string& bytes) {
    return settings::wrc_config_sends_to(bytes, sync::wrc_local_port);
}

}  // namespace

// The unit is defined further down, so its members must not be read while this object is being
// built. The last entry makes a new bridge at each call, so no translation state passes from one
// session to the next.
const RelayGame f1_22_game{
    "F1 22",
    f1_file("INIT F1_22 FUNC", "F1 22",
            "Pour F1 22, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :",
            "C:/Users/{user}/Documents/My Games/F1 22/hardwaresettings/"),
    sync::f1_local_port,
    {f1_22_process},
    f1_22_unit,
    settings::f1_sends_to_bridge,
    edit_f1<format_2022>,
    [] { return std::shared_ptr<sync::Bridge>(std::make_shared<sync::F1Bridge>("F1 22", format_2022)); }};
// The F1 games share one local port, so the port does not tell which of them is sending; the name
// in the messages is that of the selected game.
const RelayGame f1_23_game{
    "F1 23",
    f1_file("INIT F1_23 FUNC", "F1 23",
            "Pour F1 23, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :",
            "C:/Users/{user}/Documents/My Games/F1 23/hardwaresettings/"),
    sync::f1_local_port,
    {f1_23_process},
    f1_23_unit,
    settings::f1_sends_to_bridge,
    edit_f1<format_2023>,
    [] { return std::shared_ptr<sync::Bridge>(std::make_shared<sync::F1Bridge>("F1 23", format_2023)); }};
const RelayGame f1_24_game{
    "F1 24",
    f1_file("INIT F1_24 FUNC", "F1 24",
            "Pour F1 24, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :",
            "C:/Users/{user}/Documents/My Games/F1 24/hardwaresettings/"),
    sync::f1_local_port,
    {f1_24_process},
    f1_24_unit,
    settings::f1_sends_to_bridge,
    edit_f1<format_2024>,
    [] { return std::shared_ptr<sync::Bridge>(std::make_shared<sync::F1Bridge>("F1 24", format_2024)); }};
const RelayGame f1_25_game{
    "F1 25",
    f1_file("INIT F1_25 FUNC", "F1 25",
            "Pour F1 25, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :",
            "C:/Users/{user}/Documents/My Games/F1 25/hardwaresettings/"),
    sync::f1_local_port,
    {f1_25_process},
    f1_25_unit,
    settings::f1_sends_to_bridge,
    edit_f1<format_2025>,
    [] { return std::shared_ptr<sync::Bridge>(std::make_shared<sync::F1Bridge>("F1 25", format_2025)); }};
// Two executables are listed, and finding either of them running makes RelayAdapter::edit refuse
// to change the file.
const RelayGame wrc_game{"EA SPORTS WRC",
                         {"INIT WRC FUNC", "config.json", "EA SPORTS WRC",
                          "Pour EA SPORTS WRC, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :",
                          "C:/Users/{user}/Documents/My Games/WRC/telemetry/", true},
                         sync::wrc_local_port,
                         {wrc_processes[0], wrc_processes[1]},
                         wrc_unit,
                         wrc_sends_to_bridge,
                         edit_wrc,
                         [] { return std::shared_ptr<sync::Bridge>(std::make_shared<sync::WrcBridge>()); }};

// The callbacks read f1_22_game when they are called, not when the unit is built. The rows are
// worked out at each call, so they change from file to synchronisation once the settings file
// sends to the bridge. The port here is the simulator's 20777, not the local one the game sends
// to.
const GameUnit f1_22_unit{"f1_22",
                          "F1_22_Func",
                          make_adapter<F1_22_Func>,
                          sync::codemasters_port,
                          sync::f1_motion_datagram,
                          [] { return relay_rows(f1_22_game); },
                          &f1_22_places,
                          [](const LinkQuery& q) { return check_relay(f1_22_game, q); },
                          []() -> const std::vector<std::string>& { return f1_22_game.processes; }};
const GameUnit f1_23_unit{"f1_23",
                          "F1_23_Func",
                          make_adapter<F1_23_Func>,
                          sync::codemasters_port,
                          sync::f1_motion_datagram,
                          [] { return relay_rows(f1_23_game); },
                          &f1_23_places,
                          [](const LinkQuery& q) { return check_relay(f1_23_game, q); },
                          []() -> const std::vector<std::string>& { return f1_23_game.processes; }};
const GameUnit f1_24_unit{"f1_24",
                          "F1_24_Func",
                          make_adapter<F1_24_Func>,
                          sync::codemasters_port,
                          sync::f1_motion_datagram,
                          [] { return relay_rows(f1_24_game); },
                          &f1_24_places,
                          [](const LinkQuery& q) { return check_relay(f1_24_game, q); },
                          []() -> const std::vector<std::string>& { return f1_24_game.processes; }};
const GameUnit f1_25_unit{"f1_25",
                          "F1_25_Func",
                          make_adapter<F1_25_Func>,
                          sync::codemasters_port,
                          sync::f1_motion_datagram,
                          [] { return relay_rows(f1_25_game); },
                          &f1_25_places,
                          [](const LinkQuery& q) { return check_relay(f1_25_game, q); },
                          []() -> const std::vector<std::string>& { return f1_25_game.processes; }};
// Wired like the F1 units, but with the layout of 66 floats in place of the Motion packet's.
const GameUnit wrc_unit{"wrc",
                        "WRC_Func",
                        make_adapter<WRC_Func>,
                        sync::codemasters_port,
                        sync::wrc_datagram,
                        [] { return relay_rows(wrc_game); },
                        &wrc_places,
                        [](const LinkQuery& q) { return check_relay(wrc_game, q); },
                        []() -> const std::vector<std::string>& { return wrc_game.processes; }};

}  // namespace velmorane
