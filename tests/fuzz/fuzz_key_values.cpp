// Steam's key-value text ("libraryfolders.vdf", "appmanifest_*.acf"), whatever its bytes: the
// reader ends, within its bounds, and what it reads, written back, reads the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/locate/key_values.h"
#include "core/locate/steam.h"

namespace {

using velmorane::locate::KeyValue;

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

void write(const KeyValue& block, std::string& out) {
    for (const KeyValue& pair : block.children) {
        out += quoted(pair.key);
        if (pair.block) {
            out += " {\n";
            write(pair, out);
            out += "}\n";
        } else {
            out += " " + quoted(pair.value) + "\n";
        }
    }
}

bool same(const KeyValue& a, const KeyValue& b) {
    if (a.key != b.key || a.value != b.value || a.block != b.block || a.children.size() != b.children.size())
        return false;
    for (std::size_t i = 0; i < a.children.size(); ++i)
        if (!same(a.children[i], b.children[i])) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto read = velmorane::locate::parse_key_values(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!read) return 0;
    velmorane::locate::listed_libraries(*read);
    velmorane::locate::install_folder(*read, "244210");
    std::string text;
    write(*read, text);
    if (text.size() > velmorane::locate::max_key_values_size) return 0;  // the escapes made it longer
    const auto again = velmorane::locate::parse_key_values(text);
    if (!again || !same(*read, *again)) __builtin_trap();
    return 0;
}
