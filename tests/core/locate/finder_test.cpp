// The search as it runs on Windows: Steam's folder, the known folders Documents and Local AppData,
// X-Plane's lists in Local AppData. The folders are the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/games/assetto_corsa/assetto_corsa.h"
#include "core/games/hardware_settings/hardware_settings.h"
#include "core/games/kartkraft/kartkraft.h"
#include "core/games/rfactor2/rfactor2.h"
#include "core/games/xplane/xplane.h"
#include "core/locate/finder.h"
#include "support/steam_home.h"
#include "support/temp_folder.h"

namespace velmorane::locate {
namespace {

namespace fs = std::filesystem;
using testing::install_game;
using testing::make_file;

std::vector<std::string> texts(const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const auto& path : paths) out.push_back(path.u8string());
    return out;
}

// Dates a file `hours` before a fixed moment.
void age(const fs::path& file, int hours) {
    static const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(file, now - std::chrono::hours(hours));
}

TEST(XPlaneLists, OneFolderALine) {
    EXPECT_EQ(
        xplane_installs("C:\\X-Plane 12\\\r\nD:/Jeux/X-Plane 12/\r\n\r\n  /home/pilote/X-Plane 12//  \n/\nC:\\"),
        (std::vector<std::string>{"C:\\X-Plane 12", "D:/Jeux/X-Plane 12", "/home/pilote/X-Plane 12", "/", "C:\\"}));
    EXPECT_TRUE(xplane_installs("").empty());
    EXPECT_TRUE(xplane_installs("\n\r\n \n").empty());
}

TEST(XPlaneLists, AWindowsPathInAProtonPrefix) {
    const fs::path prefix = "/steam/steamapps/compatdata/2014780/pfx";
    EXPECT_EQ(in_prefix(prefix, "C:\\X-Plane 12"), prefix / "dosdevices" / "c:" / "X-Plane 12");
    EXPECT_EQ(in_prefix(prefix, "d:/Jeux\\.\\X-Plane 12"), prefix / "dosdevices" / "d:" / "Jeux" / "X-Plane 12");
    EXPECT_EQ(in_prefix(prefix, "Z:\\"), prefix / "dosdevices" / "z:");
    for (const char* no :
         {"", "C:", "C:X-Plane", "\\X-Plane 12", "/home/pilote/X-Plane 12", "1:\\x", "C:\\a\\..\\..\\b"})
        EXPECT_EQ(in_prefix(prefix, no), std::nullopt) << no;
}

struct WindowsPc {
    testing::TempFolder folder;
    fs::path steam = folder.path() / "Steam";
    fs::path library = folder.path() / "SteamLibrary";
    fs::path documents = folder.path() / "OneDrive" / "Documents";
    fs::path local = folder.path() / "AppData" / "Local";

    WindowsPc() {
        make_file(steam / "steamapps" / "libraryfolders.vdf", testing::library_folders_vdf({steam, library}));
        fs::create_directories(documents);
        fs::create_directories(local);
    }
    Finder finder() const {
        platform::SearchRoots roots;
        roots.steam = {steam.u8string()};
        roots.documents = documents.u8string();
        roots.local_app_data = local.u8string();
        roots.xplane_lists = {local.u8string()};
        return Finder(roots);
    }
};

TEST(Finder, EveryGameInItsPlacesOnWindows) {
    WindowsPc pc;
    const auto hardware = [&](const char* game) {
        return make_file(pc.documents / "My Games" / game / "hardwaresettings" / "hardware_settings_config.xml");
    };
    const fs::path dirt4 = hardware("DiRT 4"), dirt_rally2 = hardware("DiRT Rally 2.0"), f1_2018 = hardware("F1 2018"),
                   f1_2019 = hardware("F1 2019");
    const fs::path kartkraft =
        make_file(pc.local / "project_k" / "Saved" / "Config" / "WindowsNoEditor" / "Game.ini", "[/Script/Engine]\r\n");
    const fs::path assetto_corsa = make_file(install_game(pc.steam, "244210", "assettocorsa") / "AssettoCorsa.exe");
    const fs::path rfactor2 = make_file(install_game(pc.library, "365960", "rFactor 2") / "Bin64" / "rFactor2.exe");
    // X-Plane 11 where its list says, X-Plane 12 from Steam.
    const fs::path xplane11 = pc.folder.path() / "X-Plane 11";
    make_file(pc.local / "x-plane_install_11.txt", xplane11.u8string() + "\\\r\n");
    const fs::path xplane11_prf = make_file(xplane11 / "Output" / "preferences" / "X-Plane.prf", "I\n1100 Version\n");
    const fs::path xplane12_prf =
        make_file(install_game(pc.library, "2014780", "X-Plane 12") / "Output" / "preferences" / "X-Plane.prf");

    Finder finder = pc.finder();
    const struct {
        const GameUnit& unit;
        fs::path file;
    } cases[] = {
        {dirt4_unit, dirt4},       {dirt_rally2_unit, dirt_rally2}, {f1_2018_unit, f1_2018},
        {f1_2019_unit, f1_2019},   {kartkraft_unit, kartkraft},     {assetto_corsa_unit, assetto_corsa},
        {rfactor2_unit, rfactor2}, {xplane11_unit, xplane11_prf},   {xplane12_unit, xplane12_prf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit.adapter_name);
        ASSERT_TRUE(c.unit.places);
        const auto found = finder.files(*c.unit.places);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_TRUE(fs::equivalent(fs::u8path(found[0]), c.file)) << found[0];
    }
}

TEST(Finder, NothingWhereNothingIs) {
    WindowsPc pc;
    // The games' folders without their files, and lists that name nothing there.
    fs::create_directories(pc.documents / "My Games" / "DiRT 4" / "hardwaresettings");
    install_game(pc.library, "365960", "rFactor 2");
    make_file(pc.local / "x-plane_install_12.txt", (pc.folder.path() / "Gone").u8string() + "\r\nrelative\r\n");
    make_file(pc.documents / "My Games" / "F1 2019" / "hardwaresettings" / "hardware_settings_config.xml" / "x");
    Finder finder = pc.finder();
    for (const GameUnit* unit : {&dirt4_unit, &rfactor2_unit, &xplane12_unit, &f1_2019_unit, &kartkraft_unit})
        EXPECT_TRUE(finder.files(*unit->places).empty()) << unit->adapter_name;
    // A finder without any folder at all.
    Finder nowhere{platform::SearchRoots{}};
    EXPECT_TRUE(nowhere.files(*dirt4_unit.places).empty());
}

TEST(Finder, ListsWithBytesThatAreNoTextNameNothingAndHideNothing) {
    WindowsPc pc;
    const std::string no_text = "\xff\xfe\xc3(";
    make_file(pc.steam / "config" / "libraryfolders.vdf",
              "\"LibraryFolders\"\n{\n\t\"1\"\t\t\"C:\\\\" + no_text + "\"\n\t\"2\"\t\t\"/" + no_text + "\"\n}\n");
    make_file(pc.local / "x-plane_install_12.txt", "C:\\" + no_text + "\r\n/" + no_text + "\r\n");
    const fs::path rfactor2 = make_file(install_game(pc.library, "365960", "rFactor 2") / "Bin64" / "rFactor2.exe");
    make_file(pc.library / "steamapps" / "appmanifest_244210.acf", testing::app_manifest("244210", no_text));
    Finder finder = pc.finder();
    EXPECT_TRUE(finder.files(*xplane12_unit.places).empty());
    EXPECT_TRUE(finder.files(*assetto_corsa_unit.places).empty());
    const auto found = finder.files(*rfactor2_unit.places);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(fs::equivalent(fs::u8path(found[0]), rfactor2));
}

TEST(Finder, TheMostRecentlyWrittenFirstEachFileOnce) {
    WindowsPc pc;
    // Three X-Plane 12 installations in the list, one of them twice: Steam's copy, which Steam's
    // library names too, another, and the one used last.
    const fs::path steam_copy = install_game(pc.library, "2014780", "X-Plane 12");
    const fs::path other = pc.folder.path() / "X-Plane 12 beta", newest = pc.folder.path() / "Vols" / "X-Plane 12";
    make_file(pc.local / "x-plane_install_12.txt", steam_copy.u8string() + "\n" + other.u8string() + "\n" +
                                                       newest.u8string() + "\n" + other.u8string() + "/\n");
    std::vector<fs::path> prf;
    for (const auto& install : {steam_copy, other, newest})
        prf.push_back(make_file(install / "Output" / "preferences" / "X-Plane.prf"));
    age(prf[0], 3);
    age(prf[1], 3);
    age(prf[2], 1);
    std::vector<fs::path> found;
    for (const auto& file : pc.finder().files(*xplane12_unit.places)) found.push_back(fs::canonical(fs::u8path(file)));
    // Files written at the same time keep the list's order.
    EXPECT_EQ(texts(found), texts({fs::canonical(prf[2]), fs::canonical(prf[0]), fs::canonical(prf[1])}));
}

}  // namespace
}  // namespace velmorane::locate
