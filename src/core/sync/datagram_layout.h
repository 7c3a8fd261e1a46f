#pragma once
// How the telemetry datagrams this program sends are laid out, and how game pages are read.
// A datagram holds one sample's values back to back, little-endian, with no header: 32-bit
// floats, except RaceRoom's record, which mixes types. Each game declares its own layout in its
// unit; the simulator's side (`listen`, the tests) reads datagrams through it.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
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

struct DatagramLayout {
    std::size_t size;
    std::vector<Field> fields;
    // The fields worth showing of a datagram received (the simulator's side prints them).
    std::vector<std::string> shown;

    // The field of that name, or nullptr.
    const Field* find(std::string_view name) const;
};

// Fields laid out back to back from offset 0.
class Packer {
public:
    void add(std::string name, ValueType type = ValueType::float32);
    void add_each(const std::string& stem, std::initializer_list<const char*> suffixes,
                  ValueType type = ValueType::float32);
    // The fields, once they fill exactly `expected_size` bytes; std::logic_error otherwise.
    std::vector<Field> take(std::size_t expected_size);

private:
    std::vector<Field> fields_;
    std::size_t size_ = 0;
};

// A datagram of 32-bit floats, in the order of `names`.
DatagramLayout float_datagram(std::initializer_list<const char*> names, std::vector<std::string> shown);

}  // namespace velmorane::sync
