#pragma once
// A stand-in iRacing: lays out a telemetry map as the game does (header, variable headers, the
// session text, three rotating data buffers), with the 17 variables the bridge reads among
// others, in an order of its own, and writes its samples.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/games/iracing/telemetry_map.h"
#include "core/platform/shared_memory.h"
#include "core/sync/bytes.h"
#include "support/unique_name.h"

namespace velmorane::testing {

using sync::irsdk::VarType;

struct StandInVar {
    std::string name;
    VarType type = VarType::float32;
    std::size_t count = 1;
};

// The game's variables, as it declares them: the 17 read among others, in the game's order.
inline std::vector<StandInVar> iracing_vars() {
    return {
        {"SessionTime", VarType::float64},
        {"SessionTick", VarType::int32},
        {"IsOnTrack", VarType::boolean},
        {"Speed"},
        {"RPM"},
        {"Gear", VarType::int32},
        {"Throttle"},
        {"EngineWarnings", VarType::bitfield},
        {"Yaw"},
        {"Pitch"},
        {"Roll"},
        {"YawRate"},
        {"PitchRate"},
        {"RollRate"},
        {"RollRate_ST", VarType::float32, 6},
        {"VelocityX"},
        {"VelocityY"},
        {"VelocityZ"},
        {"LatAccel_ST", VarType::float32, 6},
        {"VertAccel"},
        {"LatAccel"},
        {"LongAccel"},
        {"DisplayUnits", VarType::character},
    };
}

// What the stand-in program publishes (every value exact in a float), with "VelocityX" counting
// its samples.
inline const std::vector<std::pair<std::string, double>>& standin_values() {
    static const std::vector<std::pair<std::string, double>> values{
        {"Gear", 4},         {"RPM", 6120.5},          {"Speed", 53.25},
        {"Throttle", 0.75},  {"Pitch", -0.0625},       {"Roll", 0.125},
        {"Yaw", 1.5},        {"PitchRate", 0.5},       {"RollRate", -0.5},
        {"YawRate", 0.25},   {"LatAccel", 2.5},        {"LongAccel", -1.25},
        {"VertAccel", 9.75}, {"VelocityY", -2},        {"VelocityZ", 0.5},
        {"IsOnTrack", 1},    {"SessionTime", 812.125},
    };
    return values;
}

// The map's layout, and the game's side of it over bytes the caller holds: a vector for tests
// of the parsing, a shared memory view for the rest.
class IRacingMapImage {
public:
    static constexpr std::size_t buffers = 3;
    static constexpr std::size_t var_header_offset = 144;

    explicit IRacingMapImage(std::vector<StandInVar> vars = iracing_vars()) : vars_(std::move(vars)) {
        std::size_t at = 0;
        for (const auto& v : vars_) {
            const std::size_t size = sync::irsdk::size_of(v.type);
            at = (at + size - 1) / size * size;  // each value at a multiple of its size
            offsets_.push_back(at);
            at += size * v.count;
        }
        buffer_length_ = round16(at);
        session_offset_ = var_header_offset + vars_.size() * sync::irsdk::var_header_size;
        first_buffer_ = round16(session_offset_ + session_text.size() + 1);
        sample_.assign(buffer_length_, std::byte{0});
    }

    std::size_t size() const { return first_buffer_ + buffers * buffer_length_; }
    std::size_t buffer_length() const { return buffer_length_; }
    std::size_t buffer_offset(std::size_t i) const { return first_buffer_ + i * buffer_length_; }
    std::size_t offset_of(const std::string& name) const { return offsets_[index_of(name)]; }

    // The header (not connected), the variable headers, the session text; buffers zeroed.
    void lay_out(std::byte* map) const {
        std::fill(map, map + size(), std::byte{0});
        const std::int32_t header[] = {2,   // ver
                                       0,   // status
                                       60,  // tickRate
                                       1,   // sessionInfoUpdate
                                       std::int32_t(session_text.size()),
                                       std::int32_t(session_offset_),
                                       std::int32_t(vars_.size()),
                                       std::int32_t(var_header_offset),
                                       std::int32_t(buffers),
                                       std::int32_t(buffer_length_)};
        for (std::size_t i = 0; i < std::size(header); ++i) sync::put_i32(map + 4 * i, header[i]);
        for (std::size_t i = 0; i < buffers; ++i) sync::put_i32(map + 52 + 16 * i, std::int32_t(buffer_offset(i)));
        for (std::size_t i = 0; i < vars_.size(); ++i) {
            std::byte* h = map + var_header_offset + i * sync::irsdk::var_header_size;
            sync::put_i32(h, std::int32_t(vars_[i].type));
            sync::put_i32(h + 4, std::int32_t(offsets_[i]));
            sync::put_i32(h + 8, std::int32_t(vars_[i].count));
            std::memcpy(h + 16, vars_[i].name.data(), std::min<std::size_t>(vars_[i].name.size(), 31));
            const char desc[] = "stand-in";
            std::memcpy(h + 48, desc, sizeof desc);
        }
        std::memcpy(map + session_offset_, session_text.data(), session_text.size());
    }

    // Element `index` of `name` in the samples written from now on.
    void set(const std::string& name, double value, std::size_t index = 0) {
        const std::size_t i = index_of(name);
        const StandInVar& v = vars_[i];
        if (index >= v.count) throw std::out_of_range(name);
        std::byte* p = sample_.data() + offsets_[i] + index * sync::irsdk::size_of(v.type);
        switch (v.type) {
            case VarType::character:
            case VarType::boolean: *p = std::byte(std::uint8_t(value)); break;
            case VarType::int32: sync::put_i32(p, std::int32_t(value)); break;
            case VarType::bitfield: sync::put_u32(p, std::uint32_t(value)); break;
            case VarType::float32: sync::put_f32(p, float(value)); break;
            case VarType::float64: sync::put_f64(p, value); break;
        }
    }

    // As the game does each tick: the sample into the buffer after the newest, then that
    // buffer's tickCount raised above the others.
    void publish(std::byte* map) {
        const std::size_t next = ++tick_ % buffers;
        std::memcpy(map + buffer_offset(next), sample_.data(), buffer_length_);
        std::atomic_thread_fence(std::memory_order_release);
        sync::put_i32(map + 48 + 16 * next, tick_);
    }

    static void set_connected(std::byte* map, bool connected) { sync::put_i32(map + 4, connected ? 1 : 0); }

    static inline const std::string session_text = "---\nWeekendInfo:\n TrackName: standin\n...\n";

private:
    static std::size_t round16(std::size_t n) { return (n + 15) / 16 * 16; }
    std::size_t index_of(const std::string& name) const {
        for (std::size_t i = 0; i < vars_.size(); ++i)
            if (vars_[i].name == name) return i;
        throw std::out_of_range(name);
    }

    std::vector<StandInVar> vars_;
    std::vector<std::size_t> offsets_;
    std::size_t buffer_length_ = 0, session_offset_ = 0, first_buffer_ = 0;
    std::vector<std::byte> sample_;
    std::int32_t tick_ = 0;
};

// The game running: its map published under `name` (by default one of the test's own), laid
// out, connected, with a first sample. It leaves when destroyed.
class StandInIRacing {
public:
    explicit StandInIRacing(std::string map_name = unique_name("Local\\velmorane_test_irsdk"),
                            std::vector<StandInVar> vars = iracing_vars())
        : name(std::move(map_name)), image_(std::move(vars)) {
        platform::SharedMemory::remove(name);
        map_.emplace(platform::SharedMemory::open(name, image_.size(), platform::SharedMemory::Access::read_write));
        image_.lay_out(map_->data());
        image_.publish(map_->data());
        IRacingMapImage::set_connected(map_->data(), true);
    }
    ~StandInIRacing() { leave(); }
    StandInIRacing(const StandInIRacing&) = delete;
    StandInIRacing& operator=(const StandInIRacing&) = delete;

    // Into the samples published from now on; the next tick() shows it.
    void set(const std::string& variable, double value, std::size_t index = 0) { image_.set(variable, value, index); }
    void tick() { image_.publish(map_->data()); }
    void set_connected(bool connected) { IRacingMapImage::set_connected(map_->data(), connected); }
    // The game declares other variables, within the map it has: laid out afresh, connected, with
    // a first sample.
    void lay_out_again(std::vector<StandInVar> vars) {
        IRacingMapImage next(std::move(vars));
        if (next.size() > map_->size()) throw std::length_error("the new layout does not fit the map");
        image_ = std::move(next);
        image_.lay_out(map_->data());
        image_.publish(map_->data());
        IRacingMapImage::set_connected(map_->data(), true);
    }
    // The game quits: its map goes (on Windows, once the last reader's handle goes too).
    void leave() {
        if (!map_) return;
        map_.reset();
        platform::SharedMemory::remove(name);
    }

    std::byte* map() { return map_->data(); }

    const std::string name;

private:
    IRacingMapImage image_;
    std::optional<platform::SharedMemory> map_;
};

}  // namespace velmorane::testing
