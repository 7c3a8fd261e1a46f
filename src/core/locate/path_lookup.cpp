#include "core/locate/path_lookup.h"

#include <algorithm>
#include <system_error>

#include "core/text.h"

namespace velmorane::locate {

namespace fs = std::filesystem;

namespace {

bool has_letter(std::string_view part) {
    return std::any_of(part.begin(), part.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

}  // namespace

std::optional<fs::path> utf8_path(std::string_view text) {
    try {
        return fs::u8path(text.begin(), text.end());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<fs::path> PathLookup::find(const fs::path& base, std::string_view relative) {
    fs::path found = base;
    std::error_code ec;
    if (!fs::exists(found, ec)) return std::nullopt;
    while (!relative.empty()) {
        const std::size_t slash = relative.find('/');
        const std::string_view part = relative.substr(0, slash);
        relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
        if (part.empty()) continue;
        const auto name = utf8_path(part);
        if (!name || part == "." || part == "..") return std::nullopt;
        if (fs::exists(found / *name, ec)) {
            found /= *name;
            continue;
        }
        if (!has_letter(part)) return std::nullopt;
        const auto& entries = names(found);
        const auto match = std::find_if(entries.begin(), entries.end(),
                                        [&](const std::string& name) { return same_without_case(name, part); });
        if (match == entries.end()) return std::nullopt;
        found /= fs::u8path(*match);
    }
    return found;
}

const std::vector<std::string>& PathLookup::names(const fs::path& folder) {
    if (const auto known = names_.find(folder); known != names_.end()) return known->second;
    std::vector<std::string>& entries = names_[folder];
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        try {
            entries.push_back(it->path().filename().u8string());
        } catch (const std::exception&) {
            // A name that is no Unicode text matches no part.
        }
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace velmorane::locate
