#pragma once
// F1 22, F1 23, F1 24, F1 25 and EA SPORTS WRC: set up once to send their telemetry to this
// program on this PC (relay.h), then synchronised to the simulator's port 20777 in the formats it
// reads, F1 2019's (f1_packets.h) and DiRT RALLY 2.0's (wrc.h).

#include <array>
#include <cstdint>
#include <string>

#include "core/game_unit.h"
#include "core/games/hardware_settings/f1_packets.h"
#include "core/games/hardware_settings/hardware_settings.h"
#include "core/games/hardware_settings/relay.h"
#include "core/games/hardware_settings/wrc.h"
#include "core/sync/datagram_layout.h"

namespace velmorane {

namespace sync {

// The simulator's port for F1 2019's and DiRT's streams.
constexpr std::uint16_t codemasters_port = 20777;

// The local ports the games send to, on 127.0.0.1: beside the simulator's 20777, which other
// programs of the PC may want, and clear of the ports EA SPORTS WRC's own file names
// (20777, 20778).
constexpr std::uint16_t f1_local_port = 20787;
constexpr std::uint16_t wrc_local_port = 20788;

// What `listen` shows of the datagrams: F1 2019's Motion, the player's values; DiRT's 66 floats.
const DatagramLayout& f1_motion_datagram();
const DatagramLayout& wrc_datagram();

class F1Bridge : public RelayBridge {
public:
    // `game` names the game; `format` is the newest format the game sends, named in the advice
    // that follows a datagram the bridge does not know.
    F1Bridge(const std::string& game, const std::string& format, RelayEnd end = {"127.0.0.1", f1_local_port});

private:
    Translation translate(const std::byte* data, std::size_t size) override;
    f1::Translator translator_;
};

class WrcBridge : public RelayBridge {
public:
    explicit WrcBridge(RelayEnd end = {"127.0.0.1", wrc_local_port});
    // The extradata datagram, then the custom output's.
    void send(const Ipv4& address, const Datagram& datagram) override;

private:
    Translation translate(const std::byte* data, std::size_t size) override;
    std::array<std::byte, wrc::datagram_size> extradata_{}, custom_{};
    std::string unknown_;
};

}  // namespace sync

namespace settings {
// The values "Configurer" gives the `udp` element of F1 22 to F1 25, `format` the newest the
// bridge reads for the game.
Values f1_udp_values(const std::string& format);
// Whether the file's `udp` element inside `motion` sends to the bridge.
bool f1_sends_to_bridge(const std::string& bytes);
}  // namespace settings

// The games' processes and Steam facts, for whoever looks for them.
namespace newer_games {
constexpr const char* f1_22_process = "F1_22.exe";
constexpr const char* f1_23_process = "F1_23.exe";
constexpr const char* f1_24_process = "F1_24.exe";
constexpr const char* f1_25_process = "F1_25.exe";
constexpr const char* wrc_processes[] = {"WRC.exe", "WRC-Win64-Shipping.exe"};
constexpr const char* f1_22_steam_app_id = "1692250";
constexpr const char* f1_23_steam_app_id = "2108330";
constexpr const char* f1_24_steam_app_id = "2488620";
constexpr const char* f1_25_steam_app_id = "3059520";
constexpr const char* wrc_steam_app_id = "1849250";
constexpr const char* f1_22_steam_folder = "F1 22";
constexpr const char* f1_23_steam_folder = "F1 23";
constexpr const char* f1_24_steam_folder = "F1 24";
constexpr const char* f1_25_steam_folder = "F1 25";
constexpr const char* wrc_steam_folder = "EA SPORTS WRC";
}  // namespace newer_games

extern const RelayGame f1_22_game, f1_23_game, f1_24_game, f1_25_game, wrc_game;

class F1_22_Func final : public RelayAdapter {
public:
    explicit F1_22_Func(platform::ProcessView processes = {}) : RelayAdapter(f1_22_game, std::move(processes)) {}
};
class F1_23_Func final : public RelayAdapter {
public:
    explicit F1_23_Func(platform::ProcessView processes = {}) : RelayAdapter(f1_23_game, std::move(processes)) {}
};
class F1_24_Func final : public RelayAdapter {
public:
    explicit F1_24_Func(platform::ProcessView processes = {}) : RelayAdapter(f1_24_game, std::move(processes)) {}
};
class F1_25_Func final : public RelayAdapter {
public:
    explicit F1_25_Func(platform::ProcessView processes = {}) : RelayAdapter(f1_25_game, std::move(processes)) {}
};
class WRC_Func final : public RelayAdapter {
public:
    explicit WRC_Func(platform::ProcessView processes = {}) : RelayAdapter(wrc_game, std::move(processes)) {}
};

extern const GameUnit f1_22_unit, f1_23_unit, f1_24_unit, f1_25_unit, wrc_unit;

}  // namespace velmorane
