#pragma once
// The benchmarks' home: Steam's folder and two libraries on other disks holding 500 app manifests
// and 300 Proton prefixes between them, the nine games that edit a file among them, each with a
// small file of its name where the game keeps it.

#include <filesystem>
#include <string>
#include <vector>

#include "support/steam_home.h"

namespace velmorane::testing {

// The home: Steam's folder and two libraries on other disks, in both lists.
inline void build_bench_home(const std::filesystem::path& home, const std::filesystem::path& disks) {
    namespace fs = std::filesystem;
    const fs::path steam = home / ".local" / "share" / "Steam";
    const std::vector<fs::path> libraries = {steam, disks / "SteamLibrary", disks / "Jeux" / "SteamLibrary"};
    make_file(steam / "steamapps" / "libraryfolders.vdf", library_folders_vdf(libraries));
    make_file(steam / "config" / "libraryfolders.vdf", library_folders_vdf(libraries));
    // 500 manifests of other games, each with its folder; 300 of them with a prefix.
    for (int i = 0; i < 500; ++i) {
        const std::string app = std::to_string(1000000 + i * 10);
        const fs::path& library = libraries[std::size_t(i % 3)];
        install_game(library, app, "Jeu " + std::to_string(i));
        if (i < 300) fs::create_directories(proton_user(library, app) / "Documents");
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
    hardware(proton_user(libraries[1], "421020"), "DiRT 4");
    hardware(proton_user(libraries[2], "690790"), "DiRT Rally 2.0");
    hardware(proton_user(libraries[0], "737800"), "F1 2018");
    hardware(proton_user(libraries[1], "928600"), "F1 2019");
    make_file(proton_user(libraries[2], "406350") / "AppData" / "Local" / "project_k" / "Saved" / "Config" /
              "WindowsNoEditor" / "Game.ini");
    make_file(libraries[0] / "steamapps" / "common" / "assettocorsa" / "AssettoCorsa.exe");
    make_file(libraries[1] / "steamapps" / "common" / "rFactor 2" / "Bin64" / "rFactor2.exe");
    make_file(libraries[2] / "steamapps" / "common" / "X-Plane 11" / "Output" / "preferences" / "X-Plane.prf");
    make_file(libraries[0] / "steamapps" / "common" / "X-Plane 12" / "Output" / "preferences" / "X-Plane.prf");
    make_file(
        home / ".x-plane" / "x-plane_install_12.txt",
        (libraries[0] / "steamapps" / "common" / "X-Plane 12").u8string() + "/\n" + (disks / "Gone").u8string() + "\n");
}

}  // namespace velmorane::testing
