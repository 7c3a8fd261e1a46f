// The version information of a Windows program file, whatever its bytes: read or found absent,
// never read outside them; every name and value read is UTF-8.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/games/rfactor2/version_info.h"

namespace {

bool is_utf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80             ? 1
                                   : (lead & 0xE0) == 0xC0 ? 2
                                   : (lead & 0xF0) == 0xE0 ? 3
                                   : (lead & 0xF8) == 0xF0 ? 4
                                                           : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto strings = velmorane::version_strings(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& [name, value] : strings)
        if (!is_utf8(name) || !is_utf8(value)) __builtin_trap();
    return 0;
}
