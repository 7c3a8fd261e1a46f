// The search on Linux, on homes of the tests' own (HOME): Steam's roots there, its libraries in
// both lists, the games' Proton prefixes, Feral's native DiRT 4 and X-Plane's lists.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "core/games/assetto_corsa/assetto_corsa.h"
#include "core/games/hardware_settings/hardware_settings.h"
#include "core/games/kartkraft/kartkraft.h"
#include "core/games/rfactor2/rfactor2.h"
#include "core/games/xplane/xplane.h"
#include "core/locate/finder.h"
#include "support/scoped_variable.h"
#include "support/steam_home.h"
#include "support/temp_folder.h"

namespace velmorane::locate {
namespace {

namespace fs = std::filesystem;
using testing::install_game;
using testing::make_file;
using testing::proton_user;
using testing::ScopedVariable;

// A home of the test's own, and disks beside it.
struct Home {
    testing::TempFolder folder;
    fs::path home = folder.path() / "home" / "pilote";
    fs::path steam = home / ".local" / "share" / "Steam";
    ScopedVariable home_variable{"HOME", home.u8string()};
    ScopedVariable data_variable{"XDG_DATA_HOME", std::nullopt};

    Home() { fs::create_directories(home); }
    // A folder outside the home: another disk.
    fs::path disk(const char* name) const { return folder.path() / "mnt" / name; }

    std::vector<std::string> found(const GameUnit& unit) const {
        return Finder(platform::search_roots()).files(*unit.places);
    }
};

fs::path hardware_settings(const fs::path& documents, const char* game) {
    return documents / "My Games" / game / "hardwaresettings" / "hardware_settings_config.xml";
}

// Dates a file `hours` before a fixed moment.
void age(const fs::path& file, int hours) {
    static const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(file, now - std::chrono::hours(hours));
}

std::vector<std::string> texts(const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const auto& path : paths) out.push_back(path.u8string());
    return out;
}

TEST(FinderOnLinux, TheSteamRootAndTheLibrariesOfBothLists) {
    Home h;
    // The current list in "steamapps", the old one in "config"; the second library keeps the old
    // spelling "SteamApps". ~/.steam/steam and ~/.steam/root lead to the same root.
    const fs::path second = h.disk("SteamLibrary"), third = h.disk("Jeux");
    make_file(h.steam / "steamapps" / "libraryfolders.vdf", testing::library_folders_vdf({h.steam, second}));
    make_file(h.steam / "config" / "libraryfolders.vdf", testing::old_library_folders_vdf({third}));
    fs::create_directories(h.home / ".steam");
    fs::create_directory_symlink(h.steam, h.home / ".steam" / "steam");
    fs::create_directory_symlink(h.steam, h.home / ".steam" / "root");
    const fs::path rfactor2 =
        make_file(install_game(second, "365960", "rFactor 2", "SteamApps") / "Bin64" / "rFactor2.exe");
    const fs::path assetto_corsa = make_file(install_game(third, "244210", "assettocorsa") / "AssettoCorsa.exe");
    const fs::path xplane12 =
        make_file(install_game(h.steam, "2014780", "X-Plane 12") / "Output" / "preferences" / "X-Plane.prf");

    EXPECT_EQ(h.found(rfactor2_unit), std::vector<std::string>{rfactor2.u8string()});
    EXPECT_EQ(h.found(assetto_corsa_unit), std::vector<std::string>{assetto_corsa.u8string()});
    EXPECT_EQ(h.found(xplane12_unit), std::vector<std::string>{xplane12.u8string()});
    EXPECT_TRUE(h.found(xplane11_unit).empty());
}

TEST(FinderOnLinux, TheGamesFilesInTheirProtonPrefixes) {
    Home h;
    const fs::path second = h.disk("SteamLibrary");
    make_file(h.steam / "steamapps" / "libraryfolders.vdf", testing::library_folders_vdf({h.steam, second}));
    install_game(second, "690790", "DiRT Rally 2.0");
    install_game(h.steam, "928600", "F1 2019");
    install_game(h.steam, "737800", "F1 2018");
    // DiRT Rally 2.0's folders in other cases than the game's.
    const fs::path dirt_rally2 = make_file(proton_user(second, "690790") / "documents" / "my games" / "DiRT RALLY 2.0" /
                                           "HardwareSettings" / "hardware_settings_config.xml");
    // F1 2019: an old prefix, with a real "My Documents".
    const fs::path f1_2019 = make_file(hardware_settings(proton_user(h.steam, "928600") / "My Documents", "F1 2019"));
    // F1 2018: a prefix that Proton has moved on: "My Documents" leads to "Documents".
    const fs::path f1_2018 = make_file(hardware_settings(proton_user(h.steam, "737800") / "Documents", "F1 2018"));
    fs::create_directory_symlink("Documents", proton_user(h.steam, "737800") / "My Documents");
    // KartKraft, not even in the library list: only its prefix in Steam's own folder.
    const fs::path kartkraft = make_file(proton_user(h.steam, "406350") / "AppData" / "Local" / "project_k" / "Saved" /
                                         "Config" / "WindowsNoEditor" / "Game.ini");

    EXPECT_EQ(h.found(dirt_rally2_unit), std::vector<std::string>{dirt_rally2.u8string()});
    EXPECT_EQ(h.found(f1_2019_unit), std::vector<std::string>{f1_2019.u8string()});
    EXPECT_EQ(h.found(f1_2018_unit), std::vector<std::string>{f1_2018.u8string()});
    EXPECT_EQ(h.found(kartkraft_unit), std::vector<std::string>{kartkraft.u8string()});
}

TEST(FinderOnLinux, APrefixLeftInAnotherLibrary) {
    Home h;
    const fs::path second = h.disk("SteamLibrary");
    make_file(h.steam / "steamapps" / "libraryfolders.vdf", testing::library_folders_vdf({h.steam, second}));
    // DiRT Rally 2.0 lives in the second library, its prefix stayed in Steam's folder.
    install_game(second, "690790", "DiRT Rally 2.0");
    const fs::path left = make_file(hardware_settings(proton_user(h.steam, "690790") / "Documents", "DiRT Rally 2.0"));
    EXPECT_EQ(h.found(dirt_rally2_unit), std::vector<std::string>{left.u8string()});

    // With a prefix beside the game as well: the file the game wrote last first.
    const fs::path beside = make_file(hardware_settings(proton_user(second, "690790") / "Documents", "DiRT Rally 2.0"));
    age(left, 48);
    age(beside, 1);
    EXPECT_EQ(h.found(dirt_rally2_unit), texts({beside, left}));
    age(left, 0);
    EXPECT_EQ(h.found(dirt_rally2_unit), texts({left, beside}));
}

TEST(FinderOnLinux, TheNativeDiRT4AndItsProtonCopy) {
    Home h;
    const fs::path native =
        make_file(h.home / ".local" / "share" / "feral-interactive" / "DiRT 4" / "VFS" / "User" / "AppData" /
                  "Roaming" / "My Games" / "DiRT 4" / "hardwaresettings" / "hardware_settings_config.xml");
    EXPECT_EQ(h.found(dirt4_unit), std::vector<std::string>{native.u8string()});

    // The same game forced into Proton once: both, the one written last first.
    install_game(h.steam, "421020", "DiRT 4");
    const fs::path proton = make_file(hardware_settings(proton_user(h.steam, "421020") / "Documents", "DiRT 4"));
    age(native, 2);
    age(proton, 5);
    EXPECT_EQ(h.found(dirt4_unit), texts({native, proton}));
    age(proton, 1);
    EXPECT_EQ(h.found(dirt4_unit), texts({proton, native}));
}

TEST(FinderOnLinux, XPlaneWhereItsListsSay) {
    Home h;
    // The native X-Plane 12: its list names a folder that is gone, then the one in use.
    const fs::path xplane12 = h.disk("X-Plane 12");
    make_file(h.home / ".x-plane" / "x-plane_install_12.txt",
              h.disk("Ancien X-Plane 12").u8string() + "/\n" + xplane12.u8string() + "/\n");
    const fs::path native = make_file(xplane12 / "Output" / "preferences" / "X-Plane.prf");
    EXPECT_EQ(h.found(xplane12_unit), std::vector<std::string>{native.u8string()});

    // X-Plane 11 from Steam under Proton, moved by its installer to "C:\X-Plane 11": its list in the
    // prefix names it as Windows sees it, and the prefix's drive leads there.
    fs::create_directories(h.steam / "steamapps");
    const fs::path prefix = h.steam / "steamapps" / "compatdata" / "269950" / "pfx";
    make_file(proton_user(h.steam, "269950") / "AppData" / "Local" / "x-plane_install_11.txt",
              "C:\\X-Plane 11\\\r\nD:\\Gone\\\r\n");
    fs::create_directories(prefix / "dosdevices");
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
    const fs::path in_prefix = make_file(prefix / "drive_c" / "X-Plane 11" / "Output" / "preferences" / "X-Plane.prf");
    ASSERT_EQ(h.found(xplane11_unit).size(), 1u);
    EXPECT_TRUE(fs::equivalent(fs::u8path(h.found(xplane11_unit)[0]), in_prefix));
}

TEST(FinderOnLinux, SteamUnderFlatpak) {
    Home h;
    // Only Flatpak's Steam. Inside its sandbox the home is its own folder: its list names its root
    // as ~/.local/share/Steam, and a library on another disk as it is.
    const fs::path root = h.home / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam";
    const fs::path disk = h.disk("Jeux");
    make_file(root / "steamapps" / "libraryfolders.vdf", testing::library_folders_vdf({h.steam, disk}));
    const fs::path kartkraft = make_file(proton_user(root, "406350") / "AppData" / "Local" / "project_k" / "Saved" /
                                         "Config" / "WindowsNoEditor" / "Game.ini");
    const fs::path rfactor2 = make_file(install_game(disk, "365960", "rFactor 2") / "Bin64" / "rFactor2.exe");
    EXPECT_EQ(h.found(kartkraft_unit), std::vector<std::string>{kartkraft.u8string()});
    EXPECT_EQ(h.found(rfactor2_unit), std::vector<std::string>{rfactor2.u8string()});
    EXPECT_FALSE(fs::exists(h.steam));
}

TEST(FinderOnLinux, SteamUnderTheDataHome) {
    Home h;
    const ScopedVariable data("XDG_DATA_HOME", (h.folder.path() / "data").u8string());
    const fs::path assetto_corsa =
        make_file(install_game(h.folder.path() / "data" / "Steam", "244210", "assettocorsa") / "AssettoCorsa.exe");
    EXPECT_EQ(h.found(assetto_corsa_unit), std::vector<std::string>{assetto_corsa.u8string()});
}

TEST(FinderOnLinux, DamagedAndHugeListsAreSkipped) {
    Home h;
    const fs::path second = h.disk("SteamLibrary");
    // The current list cut off, the old one grown far beyond any real one: neither is read, and
    // Steam's own folder is searched all the same.
    const std::string list = testing::library_folders_vdf({h.steam, second});
    make_file(h.steam / "steamapps" / "libraryfolders.vdf", list.substr(0, list.size() / 2));
    make_file(h.steam / "config" / "libraryfolders.vdf",
              testing::old_library_folders_vdf({second}) + std::string(max_key_values_size, '\n'));
    const fs::path assetto_corsa = make_file(install_game(h.steam, "244210", "assettocorsa") / "AssettoCorsa.exe");
    make_file(install_game(second, "365960", "rFactor 2") / "Bin64" / "rFactor2.exe");
    // A damaged manifest hides its game.
    make_file(install_game(h.steam, "2014780", "X-Plane 12") / "Output" / "preferences" / "X-Plane.prf");
    make_file(h.steam / "steamapps" / "appmanifest_2014780.acf",
              "\"AppState\"\n{\n\t\"appid\"\t\t\"2014780\"\n\t\"inst");

    EXPECT_EQ(h.found(assetto_corsa_unit), std::vector<std::string>{assetto_corsa.u8string()});
    EXPECT_TRUE(h.found(rfactor2_unit).empty());
    EXPECT_TRUE(h.found(xplane12_unit).empty());
}

}  // namespace
}  // namespace velmorane::locate
