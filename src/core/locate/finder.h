#pragma once
// The files that a game's "Configurer" needs, found on this PC from the places its unit declares
// (core/locate/places.h): in Windows' known folders, in Steam's libraries and the games' Proton
// prefixes, in the folders of native Linux ports and of X-Plane's installations. The search only
// looks: it reads Steam's lists, its app manifests and X-Plane's install lists (small text files),
// tests that files exist, and creates, writes or opens nothing else.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/locate/path_lookup.h"
#include "core/locate/places.h"
#include "core/locate/steam.h"
#include "core/platform/search_roots.h"

namespace velmorane::locate {

// The X-Plane folders of an install list ("x-plane_install_12.txt"): one a line, in the list's
// order, without trailing separators or blanks; empty lines are no folders.
std::vector<std::string> xplane_installs(std::string_view list);

// In a Proton prefix, where a Windows path ("C:\X-Plane 12") is: under the prefix's drive
// ("dosdevices/c:"); none for a path without a drive.
std::optional<std::filesystem::path> in_prefix(const std::filesystem::path& prefix, const std::string& windows_path);

class Finder {
public:
    explicit Finder(platform::SearchRoots roots);

    // The existing files of `places`, each once by its real path (links resolved), the most
    // recently written first (the one the game used last); files written at the same time keep
    // the order of the places.
    std::vector<std::string> files(const Places& places);

private:
    // A folder, and the path under it where the place's own path starts.
    struct Start {
        std::filesystem::path folder;
        std::string under;
    };
    std::vector<Start> starts(const Places& places, Base base);
    std::vector<std::filesystem::path> xplane_folders(const Places& places);
    SteamLibraries& steam();

    platform::SearchRoots roots_;
    PathLookup lookup_;
    std::optional<SteamLibraries> steam_;
};

// The files of `places` found on this PC (platform::search_roots()), best first; none without
// places (a unit that declares none: its game edits no file).
std::vector<std::string> found_files(const Places* places);

}  // namespace velmorane::locate
