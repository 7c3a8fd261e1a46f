#pragma once
// Little-endian values in byte buffers, written and read byte by byte so that the result
// does not depend on the host's byte order. Compilers turn these into single moves.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velmorane::sync {

inline std::uint32_t get_u32(const std::byte* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline std::uint64_t get_u64(const std::byte* p) {
    return std::uint64_t(get_u32(p)) | std::uint64_t(get_u32(p + 4)) << 32;
}
inline void put_u32(std::byte* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::byte(v >> (8 * i));
}
inline void put_u64(std::byte* p, std::uint64_t v) {
    put_u32(p, std::uint32_t(v));
    put_u32(p + 4, std::uint32_t(v >> 32));
}

inline std::int32_t get_i32(const std::byte* p) { return std::int32_t(get_u32(p)); }
inline void put_i32(std::byte* p, std::int32_t v) { put_u32(p, std::uint32_t(v)); }

// The same bits as another type of the same size.
template <class To, class From>
To same_bits(From value) {
    static_assert(sizeof(To) == sizeof(From));
    To out;
    std::memcpy(&out, &value, sizeof out);
    return out;
}

inline float get_f32(const std::byte* p) { return same_bits<float>(get_u32(p)); }
inline void put_f32(std::byte* p, float v) { put_u32(p, same_bits<std::uint32_t>(v)); }
inline double get_f64(const std::byte* p) { return same_bits<double>(get_u64(p)); }
inline void put_f64(std::byte* p, double v) { put_u64(p, same_bits<std::uint64_t>(v)); }

}  // namespace velmorane::sync
