#pragma once
// Where the search for games' files starts on this system: Steam's own folder, the user's
// folders where Windows games keep their settings, and the folders of native Linux ports.
// Nothing here checks that a folder exists: the finder skips those that do not.

#include <string>
#include <vector>

namespace velmorane::platform {

struct SearchRoots {
    // Steam's installation folders to try, each holding "steamapps". Windows: the registry's
    // InstallPath (HKLM, 32-bit view) and SteamPath (HKCU), then the default folder under
    // "Program Files (x86)". Linux: $XDG_DATA_HOME/Steam and the usual roots under the home
    // (~/.local/share/Steam, ~/.steam/*, Flatpak's and Snap's).
    std::vector<std::string> steam;
    // Windows' known folders Documents and Local AppData; empty on Linux, where Windows games
    // keep them in their Proton prefixes.
    std::string documents;
    std::string local_app_data;
    // Folders of X-Plane's install lists ("x-plane_install_12.txt"): Local AppData on Windows,
    // ~/.x-plane on Linux.
    std::vector<std::string> xplane_lists;
    // Linux: where Feral Interactive's native ports keep their data; empty on Windows.
    std::vector<std::string> feral;
    // Linux: the user's home, as Steam under Flatpak names paths in its sandbox; empty on Windows.
    std::string home;
    // Whether Windows games run here in Steam's Proton prefixes ("steamapps/compatdata/APP/pfx").
    bool proton = false;
};

// This system's, for the current user (Linux: from HOME and XDG_DATA_HOME).
SearchRoots search_roots();

// Whether both paths lead to one existing file or folder, whatever links, letter case or
// spelling lead there (the same file on the same volume).
bool same_file(const std::string& a, const std::string& b);

}  // namespace velmorane::platform
