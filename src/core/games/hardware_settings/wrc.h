#pragma once
// EA SPORTS WRC: its `session_update` packet of the built-in structure "wrc" (237 bytes, no
// header) as the two datagrams that DiRT RALLY 2.0 sends to the simulator once configured: the
// game's own output with "extradata" 3 and the custom output that "packet_data.xml" lays out,
// 66 floats each. And the entry of the game's "telemetry/config.json" that sends that packet to
// this program.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace velmorane {

namespace sync::wrc {

constexpr std::size_t update_size = 237;  // session_update of the structure "wrc"
constexpr std::size_t floats = 66;
constexpr std::size_t datagram_size = floats * 4;  // either datagram
using Floats = std::array<float, floats>;

// Offsets in session_update, as the structure "wrc" lays its channels out.
namespace at {
constexpr std::size_t gear_index = 37, gear_neutral = 38, gear_reverse = 39, gear_maximum = 40;
constexpr std::size_t speed = 41, position = 49, velocity = 61, acceleration = 73;
constexpr std::size_t left = 85, forward = 97, up = 109;
constexpr std::size_t hub_position = 121, hub_velocity = 137, wheel_speed = 153, brake_temperature = 169;
constexpr std::size_t rpm_max = 185, rpm_idle = 189, rpm = 193;
constexpr std::size_t throttle = 197, brake = 201, clutch = 205, steering = 209;
constexpr std::size_t stage_time = 217, stage_distance = 221, stage_length = 229;
}  // namespace at

// The reverse gear as DiRT RALLY 2.0 counts it.
constexpr float reverse_gear = 10;

// The extradata 3 values from one session_update (`update` holds update_size bytes).
Floats extradata(const std::byte* update);
// The custom output's values, in the order of "packet_data.xml", its scales applied: the
// extradata's, but for the total distance, in metres there.
Floats custom_output(const Floats& extradata, const std::byte* update);

// The floats as a datagram, little-endian.
void put_floats(const Floats& values, std::byte* out);

}  // namespace sync::wrc

namespace settings {

// The game's "config.json" with one entry of "udp"."packets" sending the structure "wrc"'s
// `session_update` to 127.0.0.1:`port`, enabled, as often as the game can: the one there
// already, or one added after the others. Every other entry, key and value stays, in its order;
// the text keeps the file's indentation and line ends. EditError when the file is not such JSON.
std::string edit_wrc_config(const std::string& bytes, std::uint16_t port);
// Whether the file holds that entry.
bool wrc_config_sends_to(const std::string& bytes, std::uint16_t port);

}  // namespace settings

}  // namespace velmorane
