#include "core/platform/search_roots.h"

#include <sys/stat.h>

#include <cstdlib>

#include "core/platform/documents.h"

namespace velmorane::platform {

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
    struct stat first, second;
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

SearchRoots search_roots() {
    SearchRoots roots;
    roots.proton = games_under_proton();
    const std::string home = variable("HOME");
    std::string data_home = variable("XDG_DATA_HOME");
    if (data_home.empty() || data_home.front() != '/') data_home = home.empty() ? "" : home + "/.local/share";
    if (!data_home.empty()) {
        roots.steam.push_back(data_home + "/Steam");
        roots.feral.push_back(data_home + "/feral-interactive");
    }
    if (home.empty() || home.front() != '/') return roots;
    roots.home = home;
    for (const char* steam :
         {"/.local/share/Steam", "/.steam/steam", "/.steam/root", "/.steam/debian-installation",
          "/.var/app/com.valvesoftware.Steam/.local/share/Steam", "/.var/app/com.valvesoftware.Steam/data/Steam",
          "/snap/steam/common/.local/share/Steam", "/.snap/data/steam/common/.local/share/Steam"})
        roots.steam.push_back(home + steam);
    roots.feral.push_back(home + "/.local/share/feral-interactive");
    roots.xplane_lists.push_back(home + "/.x-plane");
    return roots;
}

}  // namespace velmorane::platform
