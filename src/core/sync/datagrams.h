#pragma once
// The telemetry datagrams this program sends to the simulator, and the game pages that two
// of them are built from. Datagrams hold one sample's values back to back, little-endian,
// with no header: 32-bit floats, except RaceRoom's record, which mixes types.
//
// Builders write into caller-owned buffers and allocate nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmorane::sync {

enum class ValueType : std::uint8_t { int32, uint32, float32, float64 };

constexpr std::size_t size_of(ValueType type) { return type == ValueType::float64 ? 8 : 4; }

struct Field {
    std::string name;
    ValueType type;
    std::size_t offset;
};

// The value of `field` within `bytes`, as a number.
double read_value(const std::byte* bytes, const Field& field);

// One kind of datagram: which game sends it, where, how long it is and what it holds.
struct DatagramLayout {
    std::string game;
    std::uint16_t port;
    std::size_t size;
    std::vector<Field> fields;

    // The field of that name, or nullptr.
    const Field* find(std::string_view name) const;
};

const DatagramLayout& acc_datagram();      // Assetto Corsa Competizione: 772 bytes to 9996
const DatagramLayout& iracing_datagram();  // iRacing: 64 bytes to 9996
const DatagramLayout& r3e_datagram();      // RaceRoom: 364 bytes to 17035
const DatagramLayout& fs_datagram();       // Flight Simulator 2020: 20 bytes to 49000
const DatagramLayout& rf2_datagram();      // rFactor 2: 40 bytes to 12617

// The layout of a datagram of `size` bytes arriving on `port`, when this program sends such
// a datagram; nullptr otherwise.
const DatagramLayout* sent_datagram(std::uint16_t port, std::size_t size);

// --- Assetto Corsa Competizione -------------------------------------------------------------

// The physics page: 193 values of 4 bytes (int32 or float32), in page order.
constexpr std::size_t acc_page_size = 772;
constexpr std::size_t acc_datagram_size = 772;
using AccPage = std::array<std::byte, acc_page_size>;
using AccDatagram = std::array<std::byte, acc_datagram_size>;

const std::vector<Field>& acc_page_fields();

// The page's packetId; 0 means the game publishes nothing.
std::int32_t acc_packet_id(const AccPage& page);

// Every page value as a float, in the ascending ASCII order of the field names; int32 values
// converted to float, the four wheel values of 13 groups scaled by `scale_wheel_value`, the
// other floats bit for bit.
void build_acc_datagram(const AccPage& page, AccDatagram& out);

// A wheel value divided by 360, negative results raised to 0.
float scale_wheel_value(float value);

// --- RaceRoom -------------------------------------------------------------------------------

// The game's page as published ("Local\$R3E"), mapped with this size. Every field the record
// takes lies in its first 1464 bytes: the sample.
constexpr std::size_t r3e_page_size = 40960;
constexpr std::size_t r3e_sample_size = 1464;
constexpr std::size_t r3e_datagram_size = 364;
using R3eSample = std::array<std::byte, r3e_sample_size>;
using R3eDatagram = std::array<std::byte, r3e_datagram_size>;

// The 58 page values in datagram order: int32 page values keep their bits in the record's
// uint32 fields, SteerLockDegrees becomes a float, everything else keeps type and bits.
void build_r3e_datagram(const R3eSample& page, R3eDatagram& out);

// Both version fields of the record are non-zero: the game publishes.
bool r3e_has_data(const R3eDatagram& datagram);

}  // namespace velmorane::sync
