#include "core/locate/steam.h"

#include <algorithm>
#include <set>
#include <system_error>

namespace velmorane::locate {

namespace fs = std::filesystem;

namespace {

bool is_number(std::string_view key) {
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// Steam under Flatpak sees its own folder as the home: a library it names under the home is
// first looked for there.
const std::string flatpak_home = "/.var/app/com.valvesoftware.Steam";

std::vector<fs::path> library_candidates(const std::string& root, const std::string& listed, const std::string& home) {
    std::vector<std::string> texts;
    const std::size_t sandbox = root.find(flatpak_home + "/");
    if (sandbox != std::string::npos && !home.empty() && listed.compare(0, home.size() + 1, home + "/") == 0)
        texts.push_back(root.substr(0, sandbox + flatpak_home.size()) + listed.substr(home.size()));
    texts.push_back(listed);
    std::vector<fs::path> out;
    for (const std::string& text : texts)
        if (auto path = utf8_path(text); path && path->is_absolute()) out.push_back(*path);
    return out;
}

}  // namespace

std::vector<std::string> listed_libraries(const KeyValue& file) {
    std::vector<std::string> out;
    const KeyValue* list = file.find("libraryfolders");
    if (!list || !list->block) return out;
    for (const KeyValue& entry : list->children) {
        if (!is_number(entry.key)) continue;
        if (!entry.block)
            out.push_back(entry.value);
        else if (const auto path = entry.text("path"))
            out.push_back(*path);
    }
    return out;
}

std::optional<std::string> install_folder(const KeyValue& manifest, std::string_view app_id) {
    const KeyValue* state = manifest.find("AppState");
    if (!state || !state->block) return std::nullopt;
    if (const auto id = state->text("appid"); id && *id != app_id) return std::nullopt;
    const auto folder = state->text("installdir");
    if (!folder || folder->empty() || *folder == "." || *folder == ".." ||
        folder->find_first_of("/\\:") != std::string::npos)
        return std::nullopt;
    return folder;
}

SteamLibraries::SteamLibraries(const platform::SearchRoots& roots, PathLookup& lookup) : lookup_(lookup) {
    std::set<std::size_t> read;  // the Steam folders whose lists are read
    for (const std::string& root : roots.steam) {
        const auto given = utf8_path(root);
        const auto index = given ? add(fs::path(*given).make_preferred()) : std::nullopt;
        if (!index || !read.insert(*index).second) continue;
        const Library steam = libraries_[*index];
        for (const auto& vdf : {lookup_.find(steam.steamapps, "libraryfolders.vdf"),
                                lookup_.find(steam.folder, "config/libraryfolders.vdf")}) {
            const auto file = vdf ? read_key_values(vdf->u8string()) : std::nullopt;
            if (!file) continue;
            for (const std::string& listed : listed_libraries(*file))
                for (const fs::path& candidate : library_candidates(root, listed, roots.home)) add(candidate);
        }
    }
}

std::optional<std::size_t> SteamLibraries::add(const fs::path& folder) {
    const auto steamapps = lookup_.find(folder, "steamapps");
    if (!steamapps || !is_folder(*steamapps)) return std::nullopt;
    for (std::size_t i = 0; i < libraries_.size(); ++i)
        if (platform::same_file(libraries_[i].folder.u8string(), folder.u8string())) return i;
    std::error_code ec;
    fs::path real = fs::canonical(folder, ec);
    if (ec) real = folder.lexically_normal();
    libraries_.push_back({real, real / steamapps->filename()});
    return libraries_.size() - 1;
}

std::vector<fs::path> SteamLibraries::folders() const {
    std::vector<fs::path> out;
    for (const Library& library : libraries_) out.push_back(library.folder);
    return out;
}

SteamLibraries::App& SteamLibraries::app(const std::string& app_id) {
    const auto known = apps_.find(app_id);
    if (known != apps_.end()) return known->second;
    App& app = apps_[app_id];
    for (std::size_t i = 0; i < libraries_.size(); ++i) {
        // Steam writes the manifest's name in lower case, on every system.
        const auto manifest =
            read_key_values((libraries_[i].steamapps / ("appmanifest_" + app_id + ".acf")).u8string());
        const auto name = manifest ? install_folder(*manifest, app_id) : std::nullopt;
        const auto folder = name ? lookup_.find(libraries_[i].steamapps, "common/" + *name) : std::nullopt;
        if (!folder || !is_folder(*folder)) continue;
        app.game_folders.push_back(*folder);
        app.holders.push_back(i);
    }
    return app;
}

const std::vector<fs::path>& SteamLibraries::game_folders(const std::string& app_id) {
    return app(app_id).game_folders;
}

const std::vector<fs::path>& SteamLibraries::prefixes(const std::string& app_id) {
    App& found = app(app_id);
    if (found.prefixes) return *found.prefixes;
    std::vector<std::size_t> order = found.holders;
    for (std::size_t i = 0; i < libraries_.size(); ++i)
        if (std::find(order.begin(), order.end(), i) == order.end()) order.push_back(i);
    auto& prefixes = found.prefixes.emplace();
    for (std::size_t i : order) {
        const auto prefix = lookup_.find(libraries_[i].steamapps, "compatdata/" + app_id + "/pfx");
        if (prefix && is_folder(*prefix) && std::find(prefixes.begin(), prefixes.end(), *prefix) == prefixes.end())
            prefixes.push_back(*prefix);
    }
    return prefixes;
}

}  // namespace velmorane::locate
