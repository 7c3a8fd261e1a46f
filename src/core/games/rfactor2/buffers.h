#pragma once
// The buffers of rFactor 2's shared memory map plug-in in their published layout, that of its
// version 3.7.15.1: byte offsets and sizes, 4-byte packing, little-endian. The bridge reads
// them; our plug-in writes them. Telemetry and Scoring have kept this layout since 3.6.0.0, and
// so has Extended up to its byte 10,144, where later versions added fields.
//
// Every buffer begins with two update counters: the writer adds 1 to the first before it writes
// and 1 to the second once it has written, so that a reader that sees them equal before and
// after its copy has a whole update.

#include <cstddef>
#include <cstdint>

namespace velmorane::sync::rf2 {

constexpr std::size_t vehicle_slots = 128;

// The update counters (uint32) at the head of every buffer; the published structure follows.
constexpr std::size_t update_begin = 0;  // mVersionUpdateBegin
constexpr std::size_t update_end = 4;    // mVersionUpdateEnd
constexpr std::size_t counters_size = 8;

// "$rFactor2SMMP_Telemetry$" (rF2Telemetry): the cars of the last frame, in the order the game
// handed them over. Each entry is the game's TelemInfoV01 byte for byte, holding three rF2Vec3
// (three 64-bit floats) and the orientation matrix, three rows of rF2Vec3.
constexpr std::size_t telemetry_size = 241680;
constexpr std::size_t telemetry_bytes_updated = 8;  // mBytesUpdatedHint (int32)
constexpr std::size_t telemetry_count = 12;         // mNumVehicles (int32): entries of the last frame
constexpr std::size_t telemetry_vehicles = 16;      // mVehicles
constexpr std::size_t vehicle_telemetry_size = 1888;
constexpr std::size_t vehicle_id = 0;     // mID (int32), in the scoring entries too
constexpr std::size_t elapsed_time = 12;  // mElapsedTime (64-bit float, seconds)
constexpr std::size_t local_vel = 184;    // mLocalVel
constexpr std::size_t local_accel = 208;  // mLocalAccel
constexpr std::size_t ori = 232;          // mOri
constexpr std::size_t vec3_size = 24;
constexpr std::size_t motion_end = ori + 3 * vec3_size;      // the end of mOri
constexpr std::size_t motion_size = motion_end - local_vel;  // mLocalVel to the end of mOri
static_assert(telemetry_vehicles + vehicle_slots * vehicle_telemetry_size == telemetry_size);
static_assert(local_accel == local_vel + vec3_size && ori == local_accel + vec3_size);

// "$rFactor2SMMP_Scoring$" (rF2Scoring): the game's ScoringInfoV01 byte for byte (the address of
// its array of cars included), then the entries of that array, rF2VehicleScoring, in the
// game's order.
constexpr std::size_t scoring_size = 75312;
constexpr std::size_t scoring_bytes_updated = 8;  // mBytesUpdatedHint (int32)
constexpr std::size_t scoring_info = 12;          // mScoringInfo
constexpr std::size_t scoring_info_size = 548;
constexpr std::size_t info_vehicle_count = 104;  // mNumVehicles (int32), in mScoringInfo
constexpr std::size_t info_game_phase = 108;     // mGamePhase (uint8)
constexpr std::size_t info_vehicles = 540;       // mVehicle: the game's address of its array
constexpr std::size_t game_phase = scoring_info + info_game_phase;
constexpr std::size_t scoring_vehicles = 560;  // mVehicles
constexpr std::size_t vehicle_scoring_size = 584;
constexpr std::size_t is_player = 196;     // mIsPlayer (uint8)
constexpr std::size_t player_search = 50;  // the entries the bridge searches for the player
static_assert(scoring_info + scoring_info_size == scoring_vehicles);
static_assert(scoring_vehicles + vehicle_slots * vehicle_scoring_size == scoring_size);

// mBytesUpdatedHint: the bytes of the structure (after the counters) that hold the last update.
constexpr std::int32_t telemetry_bytes_for(std::size_t cars) {
    return static_cast<std::int32_t>(telemetry_vehicles - counters_size + cars * vehicle_telemetry_size);
}
constexpr std::int32_t scoring_bytes_for(std::size_t cars) {
    return static_cast<std::int32_t>(scoring_vehicles - counters_size + cars * vehicle_scoring_size);
}
static_assert(telemetry_bytes_for(2) == 8 + 2 * 1888 && scoring_bytes_for(2) == 552 + 2 * 584);

// "$rFactor2SMMP_Extended$" (rF2Extended): the plug-in's own state. Plug-ins 3.6.0.0 to 3.7.0.0
// published its first 10,144 bytes, 3.7.1.0 its first 10,148.
constexpr std::size_t extended_size = 10152;
constexpr std::size_t extended_size_since_3_6 = 10144;
constexpr std::size_t version = 8;  // mVersion: the plug-in's version text, NUL-terminated
constexpr std::size_t version_size = 12;
constexpr std::size_t is_64bit = 20;  // is64bit (uint8)
constexpr std::size_t physics = 24;   // mPhysics: the game's PhysicsOptionsV01
constexpr std::size_t physics_size = 40;
constexpr std::size_t tracked_damages = 64;  // mTrackedDamages[512], 16 bytes each
constexpr std::size_t in_realtime = 8256;    // mInRealtimeFC (uint8)
constexpr std::size_t multimedia_thread_started = 8257;
constexpr std::size_t simulation_thread_started = 8258;
constexpr std::size_t session_started = 8259;
constexpr std::size_t ticks_session_started = 8260;  // (uint64, milliseconds since the PC started)
constexpr std::size_t ticks_session_ended = 8268;
constexpr std::size_t session_transition_capture = 8276;  // 1036 bytes
constexpr std::size_t displayed_message = 9312;           // 128 bytes
constexpr std::size_t direct_memory_access_enabled = 9440;
constexpr std::size_t scr_plugin_enabled = 9720;           // (uint8, 0: not enabled; then 3 bytes of padding)
constexpr std::size_t scr_plugin_double_file_type = 9724;  // (int32, -1: unknown)
constexpr std::size_t unsubscribed_buffers = 10144;        // mUnsubscribedBuffersMask (int32)
constexpr std::size_t control_inputs_enabled = 10148;      // four uint8: hardware, weather, rules, plug-in
static_assert(is_64bit == version + version_size);
static_assert(tracked_damages == physics + physics_size && in_realtime == tracked_damages + 512 * 16);
static_assert(displayed_message == session_transition_capture + 1036);
static_assert(unsubscribed_buffers == extended_size_since_3_6 && control_inputs_enabled + 4 == extended_size);

// The version text that names this layout to every reader, and the bits of the buffers a plug-in
// publishes in mUnsubscribedBuffersMask when it leaves them out.
constexpr char layout_version[] = "3.7.15.1";
static_assert(sizeof layout_version <= version_size);
namespace buffer_bit {
constexpr std::int32_t telemetry = 1, scoring = 2, rules = 4, multi_rules = 8, force_feedback = 16, graphics = 32,
                       pit_info = 64, weather = 128;
}  // namespace buffer_bit

}  // namespace velmorane::sync::rf2
