#include "core/sync/datagram_layout.h"

#include <stdexcept>

#include "core/sync/bytes.h"

namespace velmorane::sync {

double read_value(const std::byte* bytes, const Field& field) {
    const std::byte* p = bytes + field.offset;
    switch (field.type) {
        case ValueType::int32: return get_i32(p);
        case ValueType::uint32: return get_u32(p);
        case ValueType::float32: return get_f32(p);
        case ValueType::float64: return get_f64(p);
    }
    return 0;
}

const Field* DatagramLayout::find(std::string_view name) const {
    for (const auto& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

void Packer::add(std::string name, ValueType type) {
    fields_.push_back({std::move(name), type, size_});
    size_ += size_of(type);
}

void Packer::add_each(const std::string& stem, std::initializer_list<const char*> suffixes, ValueType type) {
    for (const char* s : suffixes) add(stem + s, type);
}

std::vector<Field> Packer::take(std::size_t expected_size) {
    if (size_ != expected_size) throw std::logic_error("datagram layout of the wrong size");
    return std::move(fields_);
}

DatagramLayout float_datagram(std::initializer_list<const char*> names, std::vector<std::string> shown) {
    Packer p;
    for (const char* n : names) p.add(n);
    const std::size_t size = names.size() * 4;
    return {size, p.take(size), std::move(shown)};
}

}  // namespace velmorane::sync
