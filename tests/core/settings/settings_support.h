#pragma once
// Fixture helpers for the settings writers: game files as CR LF lines, read back as bytes.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/platform/temp_folder.h"

namespace velmorane::testing {

// The lines joined with CR LF; the last one gets a line end too unless `last_end` is false.
inline std::string crlf_lines(const std::vector<std::string>& lines, bool last_end = true) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (i + 1 < lines.size() || last_end) out += "\r\n";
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
