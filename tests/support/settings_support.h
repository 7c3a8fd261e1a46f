#pragma once
// Fixture helpers for the settings writers: game files as CR LF lines, read back as bytes.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "support/temp_folder.h"

namespace velmorane::testing {

// The unit of the catalogue entry `display_name`, which must be there.
inline const GameUnit& unit_of(const std::string& display_name) {
    return games().at(find_game(display_name).value()).unit;
}

// The lines joined with CR LF; the last one gets a line end too unless `last_end` is false.
inline std::string crlf_lines(const std::vector<std::string>& lines, bool last_end = true) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (i + 1 < lines.size() || last_end) out += "\r\n";
    }
    return out;
}

// `lines` joined with `end`, each line followed by it.
inline std::string joined_lines(const std::vector<std::string>& lines, const std::string& end) {
    std::string out;
    for (const std::string& line : lines) out += line + end;
    return out;
}

// `utf8` as UTF-16 after its byte-order mark, as Windows programs save it: little endian unless
// `big_endian`.
inline std::string utf16_with_mark(const std::string& utf8, bool big_endian = false) {
    std::string out;
    const auto unit = [&](unsigned u) {
        const char high = char(u >> 8), low = char(u & 0xFF);
        out += big_endian ? high : low;
        out += big_endian ? low : high;
    };
    unit(0xFEFF);
    for (std::size_t i = 0; i < utf8.size();) {
        const auto byte = [&](std::size_t k) { return unsigned(static_cast<unsigned char>(utf8[i + k])); };
        unsigned c;
        if (byte(0) < 0x80) {
            c = byte(0);
            i += 1;
        } else if (byte(0) < 0xE0) {
            c = (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
            i += 2;
        } else if (byte(0) < 0xF0) {
            c = (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
            i += 3;
        } else {
            c = (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
            i += 4;
        }
        if (c < 0x10000) {
            unit(c);
        } else {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

inline std::string bytes_of(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes `bytes` at `path`, creating its folders.
inline void put_file(const std::string& path, const std::string& bytes) {
    const auto file = std::filesystem::u8path(path);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

inline void make_read_only(const std::string& path) {
    namespace fs = std::filesystem;
    fs::permissions(fs::u8path(path), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

}  // namespace velmorane::testing
