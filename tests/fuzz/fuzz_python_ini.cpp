// The user's "python.ini" of Assetto Corsa, whatever its bytes: it is read or refused, and what
// is read, written back, reads the same (or is refused, for a line grown too long for inih).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/settings/ini_file.h"

using namespace velmorane::settings;

bool same(const IniFile& a, const IniFile& b) {
    if (a.utf8_mark != b.utf8_mark || a.sections.size() != b.sections.size()) return false;
    for (std::size_t s = 0; s < a.sections.size(); ++s) {
        const IniSection& x = a.sections[s];
        const IniSection& y = b.sections[s];
        if (x.name != y.name || x.keys.size() != y.keys.size()) return false;
        for (std::size_t k = 0; k < x.keys.size(); ++k)
            if (x.keys[k].name != y.keys[k].name || x.keys[k].value != y.keys[k].value) return false;
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IniFile read;
    try {
        read = read_ini(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const IniError&) {
        return 0;
    }
    try {
        if (!same(read_ini(write_ini(read)), read)) std::abort();
    } catch (const IniError&) {
    }
    return 0;
}
