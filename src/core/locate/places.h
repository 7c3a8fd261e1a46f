#pragma once
// Where a game keeps the file that its "Configurer" needs, as its unit declares it: a few paths,
// each under one kind of folder that the finder (core/locate/finder.h) knows how to find on this
// PC, on Windows and in Steam's Proton prefixes on Linux.

#include <vector>

namespace velmorane::locate {

enum class Base {
    // The user's Documents: Windows' known folder, wherever the user moved it; in the game's
    // Proton prefix "Documents", then an old prefix's "My Documents".
    documents,
    // The user's Local AppData: Windows' known folder; in the game's Proton prefix "AppData/Local",
    // then an old prefix's "Local Settings/Application Data".
    local_app_data,
    // The game's own folder in the Steam library that holds it, as its app manifest names it.
    steam_game,
    // Each X-Plane folder that the game's install list names (Places::xplane_list).
    xplane,
    // The data folder of Feral Interactive's native Linux ports ("feral-interactive").
    feral,
};

struct Place {
    Base base;
    const char* path;  // under the base, "/" between the parts; matched without regard to case
};

struct Places {
    const char* steam_app_id;  // names the game's app manifest and its Proton prefix
    std::vector<Place> places;
    // X-Plane's list of its installations ("x-plane_install_12.txt"), for Base::xplane.
    const char* xplane_list = nullptr;
};

}  // namespace velmorane::locate
