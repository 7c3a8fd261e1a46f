#pragma once
// iRacing's telemetry map, and this program's client of it.
//
// The game publishes the map as the named mapping "Local\IRSDKMemMapFileName". Every integer is
// a little-endian int32.
//   Header, 112 bytes at offset 0: ver, status (bit 0: connected), tickRate, sessionInfoUpdate,
//     sessionInfoLen, sessionInfoOffset, numVars, varHeaderOffset, numBuf (1 to 4), bufLen, two
//     unused ints, then 4 data buffer descriptors of 16 bytes: tickCount, bufOffset, two unused.
//   numVars variable headers of 144 bytes from varHeaderOffset: type, offset (within a data
//     buffer), count, countAsTime (1 byte, then 3 unused), name (32 bytes, NUL-terminated),
//     desc (64), unit (32).
//   numBuf data buffers of bufLen bytes. The game writes each new sample into one of them and
//     then raises its tickCount: the current sample is the buffer with the highest tickCount.
//
// The parsing below is pure (bytes in, a view or nothing out) and never reads past the bytes it
// is given; a header whose counts or offsets do not hold within the map gives nothing.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/shared_memory.h"

namespace velmorane::sync::irsdk {

constexpr std::size_t header_size = 112;
constexpr std::size_t var_header_size = 144;
constexpr std::size_t name_size = 32;
constexpr std::size_t max_buffers = 4;

enum class VarType : std::int32_t { character = 0, boolean = 1, int32 = 2, bitfield = 3, float32 = 4, float64 = 5 };

// The bytes of one element; 0 for a type the map should not hold.
constexpr std::size_t size_of(VarType type) {
    switch (type) {
        case VarType::character:
        case VarType::boolean: return 1;
        case VarType::int32:
        case VarType::bitfield:
        case VarType::float32: return 4;
        case VarType::float64: return 8;
    }
    return 0;
}

struct DataBuffer {
    std::int32_t tick_count = 0;
    std::size_t offset = 0;
};

// The header, once shown to hold within its map.
struct Header {
    bool connected = false;
    std::size_t var_count = 0;
    std::size_t var_header_offset = 0;
    std::size_t buffer_count = 0;  // 1 to 4
    std::size_t buffer_length = 0;
    std::array<DataBuffer, max_buffers> buffers{};

    // The buffer the game wrote last: the highest tickCount among the first buffer_count.
    const DataBuffer& newest() const;
    // The same variable headers and the same data buffers, whatever their ticks.
    bool same_layout(const Header& other) const;
};

// The header of a map of `map_size` bytes, from its first min(112, map_size) bytes at `header`.
// None when the map is smaller than a header, numBuf is not 1 to 4, bufLen is not positive, or
// the variable headers or one of the numBuf data buffers do not lie within the map.
std::optional<Header> parse_header(const std::byte* header, std::size_t map_size);

struct Variable {
    std::string name;
    VarType type = VarType::float32;
    std::size_t offset = 0;  // within a data buffer
    std::size_t count = 0;
};

// The variables of `header`, from its var_count variable headers at `block`. A variable of an
// unknown type, without elements, or whose elements do not lie within a data buffer is left out.
std::vector<Variable> parse_variables(const std::byte* block, const Header& header);

struct MapView {
    Header header;
    std::vector<Variable> variables;
};

// A whole map of `size` bytes: its header and variables, or none when its header does not hold
// within it.
std::optional<MapView> parse_map(const std::byte* map, std::size_t size);

// The first element of `variable` in the data buffer at `buffer`, as a number: a character by
// its code, a bool as 0 or 1, a bitfield as unsigned.
double value_in(const std::byte* buffer, const Variable& variable);

// This program's client of the map: it attaches to the mapping the game publishes (never
// creating it: the game owns it) and reads a fixed list of variables by name. The names are
// looked up once per attachment, and again when the game moves its variable headers or buffers.
//
// Once a second the client attaches afresh, so that a map the game has left, which the client's
// own handle would keep alive, is noticed. An object that shrinks under the client (Linux) no
// longer holds its header: the client is then not attached. A mapping that exists but cannot be
// opened is a PlatformError.
class TelemetryMapClient {
public:
    TelemetryMapClient(std::string map_name, std::vector<std::string> names);

    // Opens the game's mapping and looks the names up. Not attached when the mapping does not
    // exist, its header does not hold within it, or the game is not connected.
    bool attach();
    void detach() noexcept;
    bool attached() const { return map_.has_value(); }

    // Takes the game's current sample; false when the client is not attached (any more).
    bool update();
    // The value of names[i] in the sample taken; none when the map does not declare it or the
    // game is not connected.
    std::optional<double> value(std::size_t i) const;

private:
    void look_up(const Header& header);

    std::string map_name_;
    std::vector<std::string> names_;
    std::optional<platform::SharedMemory> map_;
    std::chrono::steady_clock::time_point reattach_at_;
    Header header_;
    std::vector<std::optional<Variable>> found_;  // per name
    bool connected_ = false;
    std::array<std::byte, header_size> header_bytes_{};
    std::vector<std::byte> sample_;  // the newest data buffer
};

}  // namespace velmorane::sync::irsdk
