#pragma once
// A stand-in rFactor 2 with its shared-memory plug-in: it publishes the plug-in's three buffers
// (or opens them when the bridge made them first, as the plug-in does) and writes into them what
// the tests need: the version text and the 64-bit flag, the game phase, the player flags of the
// scoring entries and the motion of cars.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/games/rfactor2/sim_info.h"
#include "core/platform/shared_memory.h"
#include "core/sync/bytes.h"
#include "support/unique_name.h"

namespace velmorane::testing {

// Buffer names of one test's own, removed with the object.
struct UniqueRf2Buffers : sync::Rf2Buffers {
    UniqueRf2Buffers()
        : sync::Rf2Buffers{unique_name("velmorane_rf2_telemetry"), unique_name("velmorane_rf2_scoring"),
                           unique_name("velmorane_rf2_extended")} {}
    UniqueRf2Buffers(const UniqueRf2Buffers&) = delete;
    UniqueRf2Buffers& operator=(const UniqueRf2Buffers&) = delete;
    ~UniqueRf2Buffers() {
        for (const std::string* name : {&telemetry, &scoring, &extended}) platform::SharedMemory::remove(*name);
    }
};

class Rf2StandIn {
public:
    // The Extended buffer at the size of today's plug-in, or of an older one.
    explicit Rf2StandIn(const sync::Rf2Buffers& names = {}, std::size_t extended_size = sync::rf2::extended_size)
        : telemetry_(open(names.telemetry, sync::rf2::telemetry_size)),
          scoring_(open(names.scoring, sync::rf2::scoring_size)),
          extended_(open(names.extended, extended_size)) {}

    // mVersion: the text's bytes, NUL-padded (or cut) to its 12 bytes; is64bit.
    void set_version(const std::string& text, bool is_64bit = true) {
        std::byte* field = extended_.data() + sync::rf2::version;
        std::memset(field, 0, sync::rf2::version_size);
        std::memcpy(field, text.data(), std::min(text.size(), sync::rf2::version_size));
        extended_.data()[sync::rf2::is_64bit] = std::byte{is_64bit};
    }
    void set_game_phase(std::uint8_t phase) { scoring_.data()[sync::rf2::game_phase] = std::byte{phase}; }
    // mIsPlayer set on the `flagged` entries alone.
    void set_players(const std::vector<std::size_t>& flagged) {
        for (std::size_t i = 0; i < sync::rf2::vehicle_slots; ++i)
            scoring_.data()[sync::rf2::scoring_vehicles + i * sync::rf2::vehicle_scoring_size + sync::rf2::is_player] =
                std::byte{std::find(flagged.begin(), flagged.end(), i) != flagged.end()};
    }
    // On `index` alone; on none.
    void set_player(std::optional<std::size_t> index) {
        set_players(index ? std::vector<std::size_t>{*index} : std::vector<std::size_t>{});
    }
    // mID of the first scoring entries, in order.
    void set_scoring_ids(const std::vector<std::int32_t>& ids) {
        for (std::size_t i = 0; i < ids.size(); ++i)
            sync::put_i32(scoring_.data() + sync::rf2::scoring_vehicles + i * sync::rf2::vehicle_scoring_size +
                              sync::rf2::vehicle_id,
                          ids[i]);
    }
    // A frame of the telemetry buffer: mID of its first entries, in the order the game handed the
    // cars over, and mNumVehicles (their number unless given).
    void set_telemetry_ids(const std::vector<std::int32_t>& ids, std::optional<std::int32_t> count = std::nullopt) {
        for (std::size_t i = 0; i < ids.size(); ++i)
            sync::put_i32(telemetry_.data() + sync::rf2::telemetry_vehicles + i * sync::rf2::vehicle_telemetry_size +
                              sync::rf2::vehicle_id,
                          ids[i]);
        sync::put_i32(telemetry_.data() + sync::rf2::telemetry_count,
                      count.value_or(static_cast<std::int32_t>(ids.size())));
    }
    void set_car(std::size_t index, const sync::Rf2VehicleTelemetry& car) {
        std::byte* entry =
            telemetry_.data() + sync::rf2::telemetry_vehicles + index * sync::rf2::vehicle_telemetry_size;
        put(entry + sync::rf2::local_vel, car.mLocalVel);
        put(entry + sync::rf2::local_accel, car.mLocalAccel);
        for (std::size_t row = 0; row < 3; ++row)
            put(entry + sync::rf2::ori + row * sync::rf2::vec3_size, car.mOri[row]);
    }

private:
    static platform::SharedMemory open(const std::string& name, std::size_t size) {
        return platform::SharedMemory::open(name, size, platform::SharedMemory::Access::read_write);
    }
    static void put(std::byte* at, const sync::Rf2Vec3& v) {
        sync::put_f64(at, v.x);
        sync::put_f64(at + 8, v.y);
        sync::put_f64(at + 16, v.z);
    }

    platform::SharedMemory telemetry_, scoring_, extended_;
};

// A car level on the ground, heading along the world axes, turned by `yaw` about the vertical.
inline std::array<sync::Rf2Vec3, 3> turned_by(double yaw) {
    return {{{std::cos(yaw), 0, -std::sin(yaw)}, {0, 1, 0}, {std::sin(yaw), 0, std::cos(yaw)}}};
}

}  // namespace velmorane::testing
