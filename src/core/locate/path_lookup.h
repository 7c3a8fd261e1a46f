#pragma once
// Paths found part by part on disk, each part matched without regard to case where the exact name
// is missing: Proton's prefixes and old Steam folders ("SteamApps") keep Windows' habits on file
// systems that do not share them. On Windows the exact name is always found.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmorane::locate {

// A path from UTF-8 text; none when the text is not UTF-8 (Windows keeps paths as UTF-16).
std::optional<std::filesystem::path> utf8_path(std::string_view text);

class PathLookup {
public:
    // `base` followed by the parts of `relative` ("/" between them) as they are spelt on disk;
    // none when a part is missing. Of several spellings of a part, the exact one, else the first
    // in byte order. "." and ".." are never parts of a match.
    std::optional<std::filesystem::path> find(const std::filesystem::path& base, std::string_view relative);

private:
    // A folder's entries, read once for the life of the lookup.
    const std::vector<std::string>& names(const std::filesystem::path& folder);
    std::map<std::filesystem::path, std::vector<std::string>> names_;
};

}  // namespace velmorane::locate
