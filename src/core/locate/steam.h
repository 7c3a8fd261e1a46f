#pragma once
// Steam's libraries on this PC and the apps they hold: each Steam folder's "libraryfolders.vdf"
// (in "steamapps" and in "config", in the old form and the new), each app's manifest
// ("steamapps/appmanifest_APP.acf") and Proton prefix ("steamapps/compatdata/APP/pfx").

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/locate/key_values.h"
#include "core/locate/path_lookup.h"
#include "core/platform/search_roots.h"

namespace velmorane::locate {

// The libraries that a "libraryfolders.vdf" lists, in its order: the "path" of each numbered block
// (the current form, "libraryfolders"), or each numbered value (the old form, "LibraryFolders").
// Other keys are not libraries.
std::vector<std::string> listed_libraries(const KeyValue& file);

// The folder under "steamapps/common" that an app manifest gives the app `app_id`; none when the
// manifest is of another app or names no plain folder (one part, not "." nor "..").
std::optional<std::string> install_folder(const KeyValue& manifest, std::string_view app_id);

class SteamLibraries {
public:
    // Reads every Steam folder of `roots` that holds "steamapps", and the libraries they list.
    SteamLibraries(const platform::SearchRoots& roots, PathLookup& lookup);

    // The libraries, each once: each Steam folder, followed by those its lists name.
    std::vector<std::filesystem::path> folders() const;

    // The app's folders, in the libraries whose manifest names one that exists.
    const std::vector<std::filesystem::path>& game_folders(const std::string& app_id);
    // The app's Proton prefixes in every library: those of the libraries that hold the game
    // first (Steam keeps the prefix beside the game; another may be left from before).
    const std::vector<std::filesystem::path>& prefixes(const std::string& app_id);

private:
    struct Library {
        std::filesystem::path folder;
        std::filesystem::path steamapps;  // as spelt on disk
    };
    struct App {
        std::vector<std::filesystem::path> game_folders;
        std::vector<std::size_t> holders;  // the libraries of those folders
        std::optional<std::vector<std::filesystem::path>> prefixes;
    };

    // The library at `folder`, added unless it is known already; none when it holds no "steamapps".
    std::optional<std::size_t> add(const std::filesystem::path& folder);
    App& app(const std::string& app_id);

    PathLookup& lookup_;
    std::vector<Library> libraries_;
    std::map<std::string, App> apps_;
};

}  // namespace velmorane::locate
