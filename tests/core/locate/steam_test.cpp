#include <gtest/gtest.h>

#include <string>

#include "core/locate/steam.h"
#include "support/steam_home.h"
#include "support/temp_folder.h"

namespace velmorane::locate {
namespace {

namespace fs = std::filesystem;
using testing::install_game;
using testing::make_file;

TEST(SteamLists, TheLibrariesOfBothForms) {
    const auto current =
        parse_key_values(testing::library_folders_vdf({"/home/pilote/.local/share/Steam", "/mnt/jeux"}));
    ASSERT_TRUE(current);
    EXPECT_EQ(listed_libraries(*current), (std::vector<std::string>{"/home/pilote/.local/share/Steam", "/mnt/jeux"}));

    const auto old = parse_key_values(testing::old_library_folders_vdf({"D:\\SteamLibrary", "E:\\Jeux\\Steam"}));
    ASSERT_TRUE(old);
    EXPECT_EQ(listed_libraries(*old), (std::vector<std::string>{"D:\\SteamLibrary", "E:\\Jeux\\Steam"}));

    // Only numbered entries are libraries; a block without "path" names none; another root names none.
    const auto odd =
        parse_key_values(R"("LIBRARYFOLDERS" { "1" { "label" "x" } "2" { "PATH" "/b" } "x3" "/c" "" "/d" })");
    ASSERT_TRUE(odd);
    EXPECT_EQ(listed_libraries(*odd), (std::vector<std::string>{"/b"}));
    EXPECT_TRUE(listed_libraries(*parse_key_values(R"("config" { "1" "/a" })")).empty());
    EXPECT_TRUE(listed_libraries(*parse_key_values(R"("libraryfolders" "/a")")).empty());
}

TEST(SteamLists, TheGameFolderOfAnAppManifest) {
    const auto manifest = parse_key_values(testing::app_manifest("365960", "rFactor 2"));
    ASSERT_TRUE(manifest);
    EXPECT_EQ(install_folder(*manifest, "365960"), "rFactor 2");
    EXPECT_EQ(install_folder(*manifest, "244210"), std::nullopt);  // the manifest of another app

    const struct {
        const char* text;
        std::optional<std::string> folder;
    } cases[] = {
        {R"("AppState" { "appID" "1" "installdir" "Game" })", "Game"},  // old manifests spell "appID"
        {R"("AppState" { "installdir" "Game" })", "Game"},
        {R"("AppState" { "appid" "1" })", std::nullopt},
        {R"("AppState" { "appid" "1" "installdir" "" })", std::nullopt},
        {R"("AppState" { "appid" "1" "installdir" ".." })", std::nullopt},
        {R"("AppState" { "appid" "1" "installdir" "../../.ssh" })", std::nullopt},
        {R"("AppState" { "appid" "1" "installdir" "C:\\Windows" })", std::nullopt},
        {R"("AppState" { "appid" "1" "installdir" "/etc" })", std::nullopt},
        {R"("AppState" { "appid" "1" "installdir" { } })", std::nullopt},
        {R"("AppState" "1")", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto file = parse_key_values(c.text);
        ASSERT_TRUE(file);
        EXPECT_EQ(install_folder(*file, "1"), c.folder);
    }
}

TEST(SteamLibraries, TheSteamFolderThenTheListedLibrariesEachOnce) {
    testing::TempFolder folder;
    const fs::path steam = folder.path() / "Steam", second = folder.path() / "SteamLibrary",
                   third = folder.path() / "Jeux", absent = folder.path() / "Absent";
    for (const auto& library : {steam, second, third}) fs::create_directories(library / "steamapps");
    // The current list names Steam's folder and the second library (once more with a trailing
    // separator); the old list in "config" the third, an absent one and a relative path.
    make_file(steam / "steamapps" / "libraryfolders.vdf",
              testing::library_folders_vdf({steam, second, fs::u8path(second.u8string() + "/")}));
    make_file(steam / "config" / "libraryfolders.vdf",
              testing::old_library_folders_vdf({absent, fs::u8path("Jeux"), third, second}));

    platform::SearchRoots roots;
    // An absent root, and Steam's folder twice.
    roots.steam = {(folder.path() / "Missing").u8string(), steam.u8string(),
                   (folder.path() / "." / "Steam").u8string()};
    PathLookup lookup;
    SteamLibraries libraries(roots, lookup);
    std::vector<fs::path> expected;
    for (const auto& library : {steam, second, third}) expected.push_back(fs::canonical(library));
    EXPECT_EQ(libraries.folders(), expected);
}

TEST(SteamLibraries, AGameInTheLibrariesWhoseManifestNamesAnExistingFolder) {
    testing::TempFolder folder;
    const fs::path steam = folder.path() / "Steam", second = folder.path() / "SteamLibrary";
    fs::create_directories(steam / "steamapps");
    make_file(steam / "steamapps" / "libraryfolders.vdf", testing::library_folders_vdf({steam, second}));
    const fs::path game = install_game(second, "365960", "rFactor 2");
    // A manifest whose folder is gone, one of another app under this app's name, one damaged.
    make_file(steam / "steamapps" / "appmanifest_365960.acf", testing::app_manifest("365960", "rFactor 2"));
    make_file(steam / "steamapps" / "appmanifest_244210.acf", testing::app_manifest("805550", "acc"));
    fs::create_directories(steam / "steamapps" / "common" / "acc");
    make_file(second / "steamapps" / "appmanifest_244210.acf", "\"AppState\" { \"installdir\" \"assettocorsa\"");
    fs::create_directories(second / "steamapps" / "common" / "assettocorsa");

    platform::SearchRoots roots;
    roots.steam = {steam.u8string()};
    PathLookup lookup;
    SteamLibraries libraries(roots, lookup);
    EXPECT_EQ(libraries.game_folders("365960"), std::vector<fs::path>{fs::canonical(game)});
    EXPECT_TRUE(libraries.game_folders("244210").empty());
    EXPECT_TRUE(libraries.game_folders("421020").empty());
}

}  // namespace
}  // namespace velmorane::locate
