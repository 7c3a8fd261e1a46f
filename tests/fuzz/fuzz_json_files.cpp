// The JSON files this program rewrites (its state file, rFactor 2's plug-in settings), whatever
// their bytes: what parses is written back as pure ASCII that parses to the same value.
#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "core/json_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto value = nlohmann::ordered_json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return 0;
    std::string text;
    try {
        text = velmorane::json_text(value);
    } catch (const nlohmann::json::type_error&) {
        return 0;  // a text member that is not UTF-8
    }
    for (char c : text)
        if (static_cast<unsigned char>(c) > 0x7f) __builtin_trap();
    if (nlohmann::ordered_json::parse(text) != value) __builtin_trap();
    return 0;
}
