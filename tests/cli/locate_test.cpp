// velmorane-cli locate, and configure without a file, on a home of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console.h"
#include "support/built_paths.h"
#include "support/cli_run.h"
#include "support/settings_support.h"
#include "support/steam_home.h"

namespace {

namespace fs = std::filesystem;
using velmorane::testing::CliRun;
using velmorane::testing::install_game;
using velmorane::testing::make_file;
using velmorane::testing::proton_user;

// Shared by both configure runs below; the same text is looked for in the edited file's ip
// attribute.
const std::string address = "192.168.1.52";

// A Linux home with Steam in its usual folder and a library on another disk.
struct Home {
    // Declared first because members are initialised in declaration order: the three paths below
    // are built from folder.path(), so the folder has to exist before them.
    velmorane::testing::TempFolder folder;
    fs::path home = folder.path() / "home";
    fs::path steam = home / ".local" / "share" / "Steam";
    fs::path library = folder.path() / "mnt" / "SteamLibrary";

    // The library list names both Steam's own folder and the library on the other disk, so a
    // search that starts from HOME can reach games in either one.
    Home() {
        make_file(steam / "steamapps" / "libraryfolders.vdf",
                  velmorane::testing::library_folders_vdf({steam, library}));
    }

    // DiRT Rally 2.0's settings, as the game saved them, in its prefix in `where`.
    fs::path dirt_rally2(const fs::path& where) const {
        const fs::path file = proton_user(where, "690790") / "Documents" / "My Games" / "DiRT Rally 2.0" /
                              "hardwaresettings" / "hardware_settings_config.xml";
        // Filled from the test data rather than left empty, because the configure test needs a
        // settings file whose ip and port can be edited.
        return make_file(file, velmorane::testing::bytes_of(std::string(VELMORANE_SETTINGS_DATA) +
                                                            "/dirt_rally2/hardware_settings_config.xml"));
    }

    CliRun run(const std::vector<std::string>& args) const {
        // Both variables point inside the temporary folder, so what the program finds through them
        // comes from the test and not from the account running it.
        return velmorane::testing::run_cli(
            args, VELMORANE_CLI, {"HOME=" + home.u8string(), "XDG_DATA_HOME=" + (folder.path() / "data").u8string()});
    }
};

// Without a game name, locate prints one line per file-editing game: name, tab, then the path or
// "-". A game with no file keeps its line, and the exit code stays 0.
TEST(CliLocate, EveryGameThatEditsAFileWithItsBestFile) {
    Home h;
    install_game(h.library, "690790", "DiRT Rally 2.0");
    const fs::path dirt_rally2 = h.dirt_rally2(h.library);
    // The path reported for this game is its executable in the install folder, not a settings file
    // in a prefix.
    const fs::path rfactor2 = make_file(install_game(h.library, "365960", "rFactor 2") / "Bin64" / "rFactor2.exe");
    const fs::path xplane12 = make_file(h.folder.path() / "X-Plane 12" / "Output" / "preferences" / "X-Plane.prf");
    // This game lies outside both Steam libraries, so the text file in the home leads to it. The
    // listed path ends in a slash, yet the expected result has no doubled one.
    make_file(h.home / ".x-plane" / "x-plane_install_12.txt", (h.folder.path() / "X-Plane 12").u8string() + "/\n");
    // F1 25 and EA SPORTS WRC in their Proton prefixes.
    const fs::path f1_25 = make_file(proton_user(h.library, "3059520") / "Documents" / "My Games" / "F1 25" /
                                     "hardwaresettings" / "hardware_settings_config.xml");
    // Placed in Steam's own folder while the other prefixes are in the second library, so both
    // have to be searched. There is no install_game call for it: the prefix alone is enough.
    const fs::path wrc =
        make_file(proton_user(h.steam, "1849250") / "Documents" / "My Games" / "WRC" / "telemetry" / "config.json");

    const CliRun run = h.run({"locate"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.lines, (std::vector<std::string>{
                             "Assetto Corsa\t-",
                             "DiRT 4\t-",
                             "DiRT RALLY 2.0\t" + dirt_rally2.u8string(),
                             "EA SPORTS WRC\t" + wrc.u8string(),
                             "F1 2018\t-",
                             "F1 2019\t-",
                             "F1 22\t-",
                             "F1 23\t-",
                             "F1 24\t-",
                             "F1 25\t" + f1_25.u8string(),
                             "KartKraft\t-",
                             "rFactor2\t" + rfactor2.u8string(),
                             "X-Plane 11\t-",
                             "X-Plane 12\t" + xplane12.u8string(),
                         }));
}

TEST(CliLocate, OneGameEveryFileBestFirst) {
    Home h;
    install_game(h.library, "690790", "DiRT Rally 2.0");
    // The prefix beside the game, and one left in Steam's folder, written later.
    const fs::path beside = h.dirt_rally2(h.library), left = h.dirt_rally2(h.steam);
    // Makes the copy beside the game exactly one hour older than the other. The expected order
    // then rests on the write times, newest first, and not on how close together the two files
    // were created.
    fs::last_write_time(beside, fs::last_write_time(left) - std::chrono::hours(1));

    CliRun run = h.run({"locate", "DiRT RALLY 2.0"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.lines, (std::vector<std::string>{left.u8string(), beside.u8string()}));

    // A game that edits a file but has none here exits with 1, apart from the 2 of a usage error.
    run = h.run({"locate", "F1 2018"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.lines.empty());

    // In turn: a game that edits no file, the placeholder entry, a name that differs only in
    // letter case, and two names at once.
    for (const std::vector<std::string>& usage : std::vector<std::vector<std::string>>{
             {"locate", "iRacing"},
             {"locate", "S\u00e9lectionnez un jeu"},
             {"locate", "Dirt Rally 2.0"},
             {"locate", "DiRT RALLY 2.0", "F1 2018"},
         }) {
        run = h.run(usage);
        EXPECT_EQ(run.exit_code, 2) << usage[1];
        EXPECT_TRUE(run.lines.empty()) << usage[1];
    }
}

TEST(CliLocate, ConfigureWithoutAFileEditsTheBestFileFound) {
    Home h;
    install_game(h.library, "690790", "DiRT Rally 2.0");
    const fs::path file = h.dirt_rally2(h.library);

    const CliRun run = h.run({"configure", "DiRT RALLY 2.0", address});
    EXPECT_EQ(run.exit_code, 0);
    // The instructions name the file found, the next entry says it is the one edited.
    const std::vector<std::string> said = {
        "Fichier trouv\u00e9 sur ce PC : " + file.u8string(),
        velmorane::spacer,
        "Fichier \u00e0 modifier? :  " + file.u8string(),
        velmorane::spacer,
        "Fichier pour DiRT RALLY 2.0 modifi\u00e9 avec succ\u00e8s : " + file.u8string() + "  ;)",
    };
    // Each search starts at the previous match, so the entries must come in this order, though
    // other lines may stand between them. The two spacers cannot match the same line, because a
    // different entry is found between them. The ASSERT stops the loop before a failed search
    // leaves next at the end.
    auto next = run.lines.begin();
    for (const std::string& line : said) {
        next = std::find(next, run.lines.end(), line);
        ASSERT_NE(next, run.lines.end()) << line;
    }
    // Reads the file back, since the console lines alone would not prove that anything was
    // written.
    EXPECT_NE(velmorane::testing::bytes_of(file.u8string()).find("ip=\"192.168.1.52\" port=\"20777\""),
              std::string::npos);

    // Nothing found: a failure, nothing written; a game that edits no file stays a usage error.
    CliRun nothing = h.run({"configure", "F1 2019", address});
    EXPECT_EQ(nothing.exit_code, 1);
    EXPECT_TRUE(nothing.lines.empty());
    nothing = h.run({"configure", "iRacing", address});
    EXPECT_EQ(nothing.exit_code, 2);
    EXPECT_TRUE(nothing.lines.empty());
}

}  // namespace
