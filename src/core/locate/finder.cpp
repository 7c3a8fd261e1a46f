#include "core/locate/finder.h"

#include <algorithm>
#include <initializer_list>
#include <system_error>
#include <utility>

#include "core/platform/files.h"

namespace velmorane::locate {

namespace fs = std::filesystem;

namespace {

// The Windows user of every Proton prefix.
const std::string steamuser = "drive_c/users/steamuser/";

// X-Plane's install lists hold a few lines.
constexpr std::uintmax_t max_list_size = 64 * 1024;

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::vector<std::string> read_xplane_list(const fs::path& list) {
    std::error_code ec;
    const auto size = fs::file_size(list, ec);
    if (ec || size > max_list_size) return {};
    try {
        return xplane_installs(platform::read_file(list.u8string()));
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

std::vector<std::string> xplane_installs(std::string_view list) {
    std::vector<std::string> out;
    while (!list.empty()) {
        const std::size_t end = list.find('\n');
        std::string_view line = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        // "/" and "C:\" keep their separator: they are the root.
        while (line.size() > 1 && is_separator(line.back()) && !(line.size() == 3 && line[1] == ':'))
            line.remove_suffix(1);
        if (!line.empty()) out.emplace_back(line);
    }
    return out;
}

std::optional<fs::path> in_prefix(const fs::path& prefix, const std::string& windows_path) {
    // A drive, then its root: "C:" and "C:folder" are relative to a current folder.
    const char letter = windows_path.empty() ? '\0' : char(windows_path[0] | 0x20);
    if (windows_path.size() < 3 || letter < 'a' || letter > 'z' || windows_path[1] != ':' ||
        !is_separator(windows_path[2]))
        return std::nullopt;
    fs::path out = prefix / "dosdevices" / std::string{letter, ':'};
    std::string part;
    for (std::size_t i = 2; i <= windows_path.size(); ++i) {
        if (i < windows_path.size() && !is_separator(windows_path[i])) {
            part += windows_path[i];
            continue;
        }
        if (part == "..") return std::nullopt;
        const auto name = utf8_path(part);
        if (!name) return std::nullopt;
        if (!part.empty() && part != ".") out /= *name;
        part.clear();
    }
    return out;
}

Finder::Finder(platform::SearchRoots roots) : roots_(std::move(roots)) {}

SteamLibraries& Finder::steam() {
    if (!steam_) steam_.emplace(roots_, lookup_);
    return *steam_;
}

std::vector<Finder::Start> Finder::starts(const Places& places, Base base) {
    std::vector<Start> out;
    auto native = [&](const std::string& folder) {
        if (const auto path = utf8_path(folder)) out.push_back({*path, ""});
    };
    auto in_prefixes = [&](std::initializer_list<const char*> folders) {
        if (!roots_.proton || !places.steam_app_id) return;
        for (const fs::path& prefix : steam().prefixes(places.steam_app_id))
            for (const char* folder : folders) out.push_back({prefix, steamuser + folder + "/"});
    };
    switch (base) {
        case Base::documents:
            native(roots_.documents);
            in_prefixes({"Documents", "My Documents"});
            break;
        case Base::local_app_data:
            native(roots_.local_app_data);
            in_prefixes({"AppData/Local", "Local Settings/Application Data"});
            break;
        case Base::steam_game:
            if (places.steam_app_id)
                for (const fs::path& folder : steam().game_folders(places.steam_app_id)) out.push_back({folder, ""});
            break;
        case Base::xplane:
            for (const fs::path& folder : xplane_folders(places)) out.push_back({folder, ""});
            break;
        case Base::feral:
            for (const std::string& folder : roots_.feral) native(folder);
            break;
    }
    return out;
}

std::vector<fs::path> Finder::xplane_folders(const Places& places) {
    std::vector<fs::path> out;
    if (!places.xplane_list) return out;
    for (const std::string& folder : roots_.xplane_lists) {
        const auto path = utf8_path(folder);
        const auto list = path ? lookup_.find(*path, places.xplane_list) : std::nullopt;
        if (!list) continue;
        for (const std::string& line : read_xplane_list(*list))
            if (const auto install = utf8_path(line); install && install->is_absolute()) out.push_back(*install);
    }
    // X-Plane under Proton lists its folders as Windows sees them.
    if (roots_.proton && places.steam_app_id) {
        for (const fs::path& prefix : steam().prefixes(places.steam_app_id)) {
            const auto list = lookup_.find(prefix, steamuser + "AppData/Local/" + places.xplane_list);
            if (!list) continue;
            for (const std::string& line : read_xplane_list(*list))
                if (auto install = in_prefix(prefix, line)) out.push_back(*install);
        }
    }
    return out;
}

std::vector<std::string> Finder::files(const Places& places) {
    std::vector<std::pair<fs::file_time_type, fs::path>> found;
    std::error_code ec;
    for (const Place& place : places.places) {
        for (const Start& start : starts(places, place.base)) {
            const auto file = lookup_.find(start.folder, start.under + place.path);
            if (!file || !fs::is_regular_file(*file, ec)) continue;
            const bool known = std::any_of(found.begin(), found.end(), [&](const auto& seen) {
                return platform::same_file(seen.second.u8string(), file->u8string());
            });
            if (known) continue;
            fs::path real = fs::canonical(*file, ec);
            if (ec) real = *file;
            found.emplace_back(fs::last_write_time(real, ec), real);
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> out;
    for (const auto& file : found) out.push_back(file.second.u8string());
    return out;
}

std::vector<std::string> found_files(const Places* places) {
    if (!places) return {};
    return Finder(platform::search_roots()).files(*places);
}

}  // namespace velmorane::locate
