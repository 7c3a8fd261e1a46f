// The names and attributes of archive entries: an entry let through never leads out of the
// folder it is unpacked into.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/settings/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    std::uint32_t attributes;
    std::memcpy(&attributes, data + 1, 4);
    const std::string name(reinterpret_cast<const char*>(data) + 5, size - 5);
    if (velmorane::settings::refused_entry(name, data[0], attributes)) return 0;
    // Let through: inside the folder, whichever separator the system reads.
    std::string generic = name;
    for (char& c : generic)
        if (c == '\\') c = '/';
    const auto inside = (std::filesystem::path("/game") / generic).lexically_normal();
    const std::string text = inside.generic_string();
    if (text.compare(0, 6, "/game/") != 0 && text != "/game") __builtin_trap();
    return 0;
}
