// velmorane-cli locate (every game) on a home with three Steam libraries holding 500 app manifests
// and 300 Proton prefixes between them, the nine games' files among them: the time of the whole
// command, 30 times, beside the same command on an empty home; then the search alone, in-process.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/locate/finder.h"
#include "support/steam_home.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace velmorane;
using Clock = std::chrono::steady_clock;

// The home: Steam's folder and two libraries on other disks, in both lists.
void build_home(const fs::path& home, const fs::path& disks) {
    using testing::install_game;
    using testing::make_file;
    const fs::path steam = home / ".local" / "share" / "Steam";
    const std::vector<fs::path> libraries = {steam, disks / "SteamLibrary", disks / "Jeux" / "SteamLibrary"};
    make_file(steam / "steamapps" / "libraryfolders.vdf", testing::library_folders_vdf(libraries));
    make_file(steam / "config" / "libraryfolders.vdf", testing::library_folders_vdf(libraries));
    // 500 manifests of other games, each with its folder; 300 of them with a prefix.
    for (int i = 0; i < 500; ++i) {
        const std::string app = std::to_string(1000000 + i * 10);
        const fs::path& library = libraries[std::size_t(i % 3)];
        install_game(library, app, "Jeu " + std::to_string(i));
        if (i < 300) fs::create_directories(testing::proton_user(library, app) / "Documents");
    }
    const auto hardware = [](const fs::path& prefix_user, const char* game) {
        make_file(prefix_user / "Documents" / "My Games" / game / "hardwaresettings" / "hardware_settings_config.xml");
    };
    const struct {
        const char* app;
        const char* folder;
        std::size_t library;
    } games[] = {{"421020", "DiRT 4", 1},    {"690790", "DiRT Rally 2.0", 2}, {"737800", "F1 2018", 0},
                 {"928600", "F1 2019", 1},   {"406350", "KartKraft", 2},      {"244210", "assettocorsa", 0},
                 {"365960", "rFactor 2", 1}, {"269950", "X-Plane 11", 2},     {"2014780", "X-Plane 12", 0}};
    for (const auto& g : games) install_game(libraries[g.library], g.app, g.folder);
    hardware(testing::proton_user(libraries[1], "421020"), "DiRT 4");
    hardware(testing::proton_user(libraries[2], "690790"), "DiRT Rally 2.0");
    hardware(testing::proton_user(libraries[0], "737800"), "F1 2018");
    hardware(testing::proton_user(libraries[1], "928600"), "F1 2019");
    make_file(testing::proton_user(libraries[2], "406350") / "AppData" / "Local" / "project_k" / "Saved" / "Config" /
              "WindowsNoEditor" / "Game.ini");
    make_file(libraries[0] / "steamapps" / "common" / "assettocorsa" / "AssettoCorsa.exe");
    make_file(libraries[1] / "steamapps" / "common" / "rFactor 2" / "Bin64" / "rFactor2.exe");
    make_file(libraries[2] / "steamapps" / "common" / "X-Plane 11" / "Output" / "preferences" / "X-Plane.prf");
    make_file(libraries[0] / "steamapps" / "common" / "X-Plane 12" / "Output" / "preferences" / "X-Plane.prf");
    make_file(
        home / ".x-plane" / "x-plane_install_12.txt",
        (libraries[0] / "steamapps" / "common" / "X-Plane 12").u8string() + "/\n" + (disks / "Gone").u8string() + "\n");
}

// The whole command, from its start to its end, with `home` as HOME; `found`: the games it found.
double locate_ms(const fs::path& home, std::size_t& found) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    const auto before = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::execl(VELMORANE_CLI, VELMORANE_CLI, "locate", nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(got));
    ::waitpid(child, nullptr, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
    ::close(out[0]);
    found = 0;  // lines with a file rather than "-"
    for (std::size_t from = 0, end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        found += end >= 2 && text.compare(end - 2, 2, "\t-") != 0;
    return ms;
}

void report(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("%-44s median %6.2f ms, max %6.2f ms (%zu runs)\n", what, times[times.size() / 2], times.back(),
                times.size());
}

}  // namespace

int main() {
    testing::TempFolder folder;
    const fs::path home = folder.path() / "home", empty = folder.path() / "empty";
    fs::create_directories(empty);
    build_home(home, folder.path() / "mnt");

    std::vector<double> full, bare;
    std::size_t found = 0, none = 0;
    for (int i = 0; i < 30; ++i) {
        full.push_back(locate_ms(home, found));
        bare.push_back(locate_ms(empty, none));
    }
    std::printf("velmorane-cli locate, 9 games: %zu files found on the large home\n", found);
    report("velmorane-cli locate, large home", full);
    report("velmorane-cli locate, empty home", bare);

    // The search alone: one finder for the nine games, as locate runs it.
    platform::SearchRoots roots;
    roots.home = home.u8string();
    roots.proton = true;
    roots.steam = {(home / ".local" / "share" / "Steam").u8string()};
    roots.xplane_lists = {(home / ".x-plane").u8string()};
    std::vector<double> search;
    for (int i = 0; i < 30; ++i) {
        const auto before = Clock::now();
        locate::Finder finder(roots);
        std::size_t files = 0;
        for (const GameEntry& entry : games())
            if (entry.unit.places) files += finder.files(*entry.unit.places).size();
        search.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
        if (files != 9) std::printf("the search found %zu files, not 9\n", files);
    }
    report("the search alone (in-process), large home", search);
}
