/*
 * Runs velmorane-cli's "configure" and "restore" on game files in temporary folders, then compares
 * exit codes, printed lines and the bytes left on disk. XDG_DATA_HOME or HOME points into such a
 * folder, and a "restore" must be given the same one as the "configure" before it, because the
 * kept copies are found there. One table of cases drives both the editing test and the restoring
 * test, so a new row is tried in both directions when its file changes. Games that need more than
 * one edited file, Assetto Corsa and rFactor 2, have fixtures that run a copy of the program from
 * a folder of its own, with the plug-in files it installs beside it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/json_text.h"
#include "support/built_paths.h"
#include "support/cli_run.h"
#include "support/rf2_install.h"
#include "support/settings_support.h"
#include "support/zip_archive.h"

namespace {

namespace fs = std::filesystem;
using velmorane::testing::CliRun;
using velmorane::testing::joined_lines;
using velmorane::testing::run_cli;
using velmorane::testing::TempFolder;
using velmorane::testing::utf16_with_mark;

// Taking fs::path lets the tests pass either a path or a std::string, which converts by itself.
// The name hides the support function of the same name, hence the qualified call.
std::string bytes_of(const fs::path& path) { return velmorane::testing::bytes_of(path.u8string()); }

// velmorane-cli with `state` as XDG_DATA_HOME: the copies it keeps go to a folder of the test's own.
CliRun run_cli_in(const fs::path& state, const std::vector<std::string>& args) {
    return run_cli(args, VELMORANE_CLI, {"XDG_DATA_HOME=" + state.u8string()});
}

const std::string address = "192.168.1.52";
// Used whole as a result line and also as the start of the two messages below. It must stay above
// them, because variables of one file are initialised in the order they are defined.
const std::string failed = "La modification du fichier a \u00e9chou\u00e9e.";
const std::string cannot_open = failed + " Impossible d'ouvrir le fichier.";
const std::string incomplete =
    failed + " Les modifications du fichier n'ont pas pu \u00eatre totalement effectu\u00e9es";

// The console entry after the result line when "Configurer" changed the file.
std::string kept_entry(const fs::path& state, const std::string& game_key) {
    // Only the beginning of the line: the kept set has a name of its own after the slash, which
    // the test cannot know, so callers compare this as a prefix.
    return "Copie du fichier avant modification conserv\u00e9e dans : " +
           (state / "Configurateur Velmorane" / "Datas" / "backups" / game_key).u8string() + "/";
}

// A game file copied from the data folder into a fresh folder, as the user has it. One level
// down, so that whatever a game writes beside its file's folder stays in the test's folder.
struct GameFile {
    // Must be declared before path, whose initialiser uses it: members are initialised in the
    // order of declaration, whatever the constructor's list says.
    TempFolder folder;
    fs::path path;
    // The original content, read before the program runs. It stays empty when there is no fixture.
    std::string bytes;
    // With no fixture, neither the file nor its folders are created. The row for a missing folder
    // depends on this, and a test that writes the file itself must create the folders first.
    GameFile(const char* fixture, const std::string& where) : path(folder.path() / "games" / fs::u8path(where)) {
        if (!fixture) return;
        fs::create_directories(path.parent_path());
        fs::copy_file(fs::path(VELMORANE_SETTINGS_DATA) / fixture, path);
        bytes = bytes_of(path);
    }
    // Beside "games" and not created here, so that its mere existence after a run shows that the
    // program kept something.
    fs::path state() const { return folder.path() / "state"; }
};

// One run of "configure" and what it must leave behind. The exit code and the written text are
// separate expectations, because a run can fail and still have changed the file.
struct Case {
    const char* what;
    const char* game;
    const char* key;      // the game's folder among the copies
    const char* fixture;  // under the data folder; none for a missing file
    const char* file;     // where the copy goes, under a fresh folder
    // 1 does not mean an untouched file: the DiRT RALLY 2.0 row under another name and the X-Plane
    // 12 row without its keys both expect 1 together with a written text.
    int exit_code;
    std::string result;   // the result line; "{file}" stands for the file's path
    const char* written;  // a text the file holds afterwards; none when it must stay as it was
    // True just for the DiRT rows that succeed. The DiRT rows that fail must not leave a channel
    // list, even the one whose settings file was changed.
    bool packet_data;     // the DiRT channel list beside the settings file afterwards
};

// These strings must be defined before the table, which keeps pointers to their characters through
// c_str(), and must not be modified afterwards.
const std::string dirt4 = "DiRT 4/hardwaresettings/hardware_settings_config.xml";
const std::string dirt_rally2 = "DiRT RALLY 2.0/hardwaresettings/hardware_settings_config.xml";

const Case cases[] = {
    {"DiRT 4", "DiRT 4", "dirt4", "dirt4/hardware_settings_config.xml", dirt4.c_str(), 0,
     "Fichier pour Dirt 4 modifi\u00e9 avec succ\u00e8s : {file}  ;)",
     "<udp enabled=\"true\" extradata=\"3\" ip=\"192.168.1.52\" port=\"20777\" delay=\"1\" />", true},
    {"DiRT RALLY 2.0", "DiRT RALLY 2.0", "dr2", "dirt_rally2/hardware_settings_config.xml", dirt_rally2.c_str(), 0,
     "Fichier pour DiRT RALLY 2.0 modifi\u00e9 avec succ\u00e8s : {file}  ;)",
     "<udp enabled=\"true\" extradata=\"3\" ip=\"192.168.1.52\" port=\"20777\" delay=\"1\" />", true},
    {"F1 2018", "F1 2018", "f1_2018", "f1/hardware_settings_config.xml", "F1 2018/hardware_settings_config.xml", 0,
     "Fichier pour F1 2018 modifi\u00e9 avec succ\u00e8s : {file}  ;)", "format=\"legacy\"", false},
    {"F1 2019", "F1 2019", "f1_2019", "f1/hardware_settings_config.xml", "F1 2019/hardware_settings_config.xml", 0,
     "Fichier pour F1 2019 modifi\u00e9 avec succ\u00e8s : {file}  ;)", "format=\"2019\"", false},
    {"KartKraft", "KartKraft", "kkraft", "kartkraft/Game.ini", "Game.ini", 0,
     "Le fichier Game.ini a correctement \u00e9t\u00e9 modifi\u00e9 pour l'IP 192.168.1.52 .",
     "OutputEndpoints=192.168.1.52:5899\r\n", false},
    {"X-Plane 11", "X-Plane 11", "xp11", "xplane11/X-Plane.prf", "X-Plane.prf", 0,
     "Fichier pour X-Plane 11 modifi\u00e9 avec succ\u00e8s : {file}", "\r\n_snd_ip_str_42 192.168.1.52\r\n", false},
    {"X-Plane 12", "X-Plane 12", "xp12", "xplane12/X-Plane.prf", "X-Plane.prf", 0,
     "Fichier pour X-Plane 12 modifi\u00e9 avec succ\u00e8s : {file}", "\r\n_snd_ip_str_42 192.168.1.52\r\n", false},

    {"DiRT 4 on a short file", "DiRT 4", "dirt4", "f1/hardware_settings_config.xml", dirt4.c_str(), 1, failed, nullptr,
     false},
    {"DiRT RALLY 2.0 on a file that is not XML", "DiRT RALLY 2.0", "dr2", "kartkraft/Game.ini", dirt_rally2.c_str(), 1,
     failed, nullptr, false},
    {"DiRT RALLY 2.0 under another name", "DiRT RALLY 2.0", "dr2", "dirt_rally2/hardware_settings_config.xml",
     "DiRT RALLY 2.0/hardwaresettings/copie.xml", 1, failed, "ip=\"192.168.1.52\"", false},
    {"F1 2018 without its line 15", "F1 2018", "f1_2018", "dirt4/hardware_settings_config.xml",
     "F1 2018/hardware_settings_config.xml", 1, failed, nullptr, false},
    {"F1 2019 without its line 15", "F1 2019", "f1_2019", "dirt4/hardware_settings_config.xml",
     "F1 2019/hardware_settings_config.xml", 1, failed, nullptr, false},
    {"KartKraft in a missing folder", "KartKraft", "kkraft", nullptr, "missing/Game.ini", 1, cannot_open, nullptr,
     false},
    {"X-Plane 11 on a missing file", "X-Plane 11", "xp11", nullptr, "X-Plane.prf", 1, cannot_open, nullptr, false},
    {"X-Plane 12 on a file without its keys", "X-Plane 12", "xp12", "kartkraft/Game.ini", "X-Plane.prf", 1, incomplete,
     "\r\n_snd_ip_str_42 192.168.1.52\r\n", false},
};

// Each row gets a fresh folder and state, so no row can see what another left. The result line is
// searched from the end of the output, because the game's instructions are printed before it.
TEST(CliConfigure, EachGameEditsItsFileAndTheExitCodeFollowsTheResult) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GameFile file(c.fixture, c.file);
        const CliRun run = run_cli_in(file.state(), {"configure", c.game, file.path.u8string(), address});
        EXPECT_EQ(run.exit_code, c.exit_code);

        std::string result = c.result;
        // 6 is the length of "{file}". The path is put in here because the temporary folder is not
        // known when the table is built; rows without the marker keep their text as it is.
        if (const auto at = result.find("{file}"); at != std::string::npos) result.replace(at, 6, file.path.u8string());
        // After the result line, where the original went when the file was changed.
        const std::size_t entries = c.written ? 2 : 1;
        // Checked before the subtraction below, which would wrap round on too few lines. With 10
        // lines and a changed file, the result is at index 10 - 2 = 8 and the copy's entry at 9.
        ASSERT_GE(run.lines.size(), entries);
        EXPECT_EQ(run.lines[run.lines.size() - entries], result);
        if (c.written) {
            EXPECT_NE(bytes_of(file.path).find(c.written), std::string::npos) << bytes_of(file.path);
            // rfind with position 0 can match only at the start, so 0 means that the line begins
            // with the expected text.
            EXPECT_EQ(run.lines.back().rfind(kept_entry(file.state(), c.key), 0), 0u) << run.lines.back();
        } else {
            // A failed run must not create a file that was missing, nor remove one that was there.
            EXPECT_EQ(fs::exists(file.path), c.fixture != nullptr);
            EXPECT_EQ(bytes_of(file.path), file.bytes);
            // No change means no copy: even the state folder must not have been made.
            EXPECT_FALSE(fs::exists(file.state()));
        }
        // Worked out for every game, not just DiRT. For "Game.ini" directly under "games", going
        // up twice gives the temporary folder itself, which is why GameFile places files one level
        // down.
        const fs::path packet = file.path.parent_path().parent_path() / "motionplatform" / "packet_data.xml";
        EXPECT_EQ(fs::exists(packet), c.packet_data);
    }
}

// Follows one file through its whole life: nothing to restore, configured, listed, restored. All
// runs of a row share file.state(), without which "restore" would find no copy.
TEST(CliConfigure, RestorePutsTheOriginalOfEachEditedFileBack) {
    for (const Case& c : cases) {
        // Rows whose file stays as it was have nothing to restore. The two rows that fail after
        // changing the file are kept in, so a partly failed "configure" must be reversible too.
        if (!c.written || !c.fixture) continue;
        SCOPED_TRACE(c.what);
        const GameFile file(c.fixture, c.file);
        EXPECT_EQ(run_cli_in(file.state(), {"restore", c.game}).exit_code, 1);  // nothing kept yet
        const CliRun configure = run_cli_in(file.state(), {"configure", c.game, file.path.u8string(), address});
        ASSERT_EQ(configure.exit_code, c.exit_code);
        // Without a real change here, the comparison with the original at the end would pass even
        // if "restore" did nothing.
        ASSERT_NE(bytes_of(file.path), file.bytes);

        // The DiRT games' channel list, which the game did not have, is noted as absent.
        const fs::path packet = file.path.parent_path().parent_path() / "motionplatform" / "packet_data.xml";
        const CliRun list = run_cli_in(file.state(), {"restore", c.game, "--list"});
        EXPECT_EQ(list.exit_code, 0);
        // One line per file in the set, the settings file first and the channel list second. The
        // indexes below rely on that order.
        ASSERT_EQ(list.lines.size(), c.packet_data ? 2u : 1u);
        const std::string tail = "  " + file.path.u8string();  // after the set's name
        // Needed by the next comparison as well: if the line were one character shorter than tail,
        // size() - tail.size() would wrap to npos, the very value rfind gives when it finds
        // nothing, and the check would pass. It also requires some set name before the path.
        EXPECT_GT(list.lines[0].size(), tail.size());
        EXPECT_EQ(list.lines[0].rfind(tail), list.lines[0].size() - tail.size()) << list.lines[0];
        if (c.packet_data) {
            // What remains once the tail is cut off is the set's name. Finding it again on the
            // second line shows that both files were kept in one set, which a single "restore"
            // puts back.
            const std::string set_name = list.lines[0].substr(0, list.lines[0].size() - tail.size());
            EXPECT_EQ(list.lines[1], set_name + "  " + packet.u8string() + "  (did not exist: restore removes it)");
        }

        const CliRun restore = run_cli_in(file.state(), {"restore", c.game});
        EXPECT_EQ(restore.exit_code, 0);
        ASSERT_EQ(restore.lines.size(), c.packet_data ? 2u : 1u);
        // Only the start is compared, because the path after "from" holds the set's name.
        EXPECT_EQ(restore.lines[0].rfind("Restored " + file.path.u8string() + " from ", 0), 0u) << restore.lines[0];
        if (c.packet_data) {
            EXPECT_EQ(restore.lines[1].rfind("Removed " + packet.u8string() + ", which did not exist before (", 0), 0u)
                << restore.lines[1];
        }
        EXPECT_EQ(bytes_of(file.path), file.bytes);
        // For the DiRT rows this checks that the list made by "configure" was removed again; for
        // the other games it was never there.
        EXPECT_FALSE(fs::exists(packet));
    }
}

// A DiRT player whose channel list was set up for another program, and a DiRT RALLY 2.0 file saved
// with a UTF-8 mark and line feeds: "configure" keeps the list's copy beside the settings file's,
// "restore" gives both back to the byte.
TEST(CliConfigure, DirtChannelListOfAnotherProgramIsKeptAndRestored) {
    // The rows hold references to the path strings above, not copies.
    const struct {
        const char* game;
        const char* fixture;
        const std::string& file;
    } games[] = {
        {"DiRT 4", "dirt4/hardware_settings_config.xml", dirt4},
        {"DiRT RALLY 2.0", "dirt_rally2/hardware_settings_config.xml", dirt_rally2},
        {"DiRT RALLY 2.0", "dirt_rally2_lf/hardware_settings_config.xml", dirt_rally2},
    };
    for (const auto& g : games) {
        // The fixture and not the game labels the row, since two rows have the same game name.
        SCOPED_TRACE(g.fixture);
        const GameFile file(g.fixture, g.file);
        const fs::path packet = file.path.parent_path().parent_path() / "motionplatform" / "packet_data.xml";
        fs::create_directories(packet.parent_path());
        // The list must be in place before "configure" runs: this is what makes it a file to copy
        // and give back, where the previous test has a file to remove.
        fs::copy_file(fs::path(VELMORANE_SETTINGS_DATA) / "dirt_channel_list/packet_data.xml", packet);
        const std::string users_list = bytes_of(packet);

        const CliRun configure = run_cli_in(file.state(), {"configure", g.game, file.path.u8string(), address});
        EXPECT_EQ(configure.exit_code, 0);
        ASSERT_FALSE(configure.lines.empty());
        // The plural wording, "des fichiers", goes with a set of more than one file; a single
        // edited file gets the singular line that kept_entry builds.
        EXPECT_EQ(configure.lines.back().rfind("Copie des fichiers avant modification conserv\u00e9e dans : ", 0), 0u)
            << configure.lines.back();
        // Shows that the other program's list was really replaced, so that getting it back below
        // proves something.
        EXPECT_NE(bytes_of(packet), users_list);
        const std::string written = bytes_of(file.path);
        EXPECT_NE(written.find("ip=\"192.168.1.52\""), std::string::npos) << written;
        // The settings file in its own form: its mark, or none; its line ends.
        const bool marked = file.bytes.rfind("\xEF\xBB\xBF", 0) == 0;
        EXPECT_EQ(written.rfind("\xEF\xBB\xBF", 0) == 0, marked);
        // Looks only for the presence of a CR: a file of plain line feeds must not gain one, and a
        // CR LF file must not lose them all. It does not compare each line.
        EXPECT_EQ(written.find('\r') != std::string::npos, file.bytes.find('\r') != std::string::npos);

        const CliRun list = run_cli_in(file.state(), {"restore", g.game, "--list"});
        EXPECT_EQ(list.exit_code, 0);
        ASSERT_EQ(list.lines.size(), 2u);
        const std::string tail = "  " + packet.u8string();
        // The line must end with the path itself. A note after it that the file did not exist, as
        // in the previous test, would make this fail.
        EXPECT_EQ(list.lines[1].rfind(tail), list.lines[1].size() - tail.size()) << list.lines[1];

        const CliRun restore = run_cli_in(file.state(), {"restore", g.game});
        EXPECT_EQ(restore.exit_code, 0);
        ASSERT_EQ(restore.lines.size(), 2u);
        EXPECT_EQ(restore.lines[1].rfind("Restored " + packet.u8string() + " from ", 0), 0u) << restore.lines[1];
        EXPECT_EQ(bytes_of(file.path), file.bytes);
        EXPECT_EQ(bytes_of(packet), users_list);
    }
}

TEST(CliConfigure, RestoreWithoutACopyOrWithoutAGame) {
    TempFolder state;
    // 1 is a valid request with nothing to give back, 2 a command line that is refused. The
    // iRacing row shows two more rules: --list may come before the game, and a game that
    // "configure" refuses is still a known name here.
    const struct {
        std::vector<std::string> args;
        int exit_code;
    } cases[] = {
        {{"restore", "X-Plane 11"}, 1},
        {{"restore", "X-Plane 11", "--list"}, 1},
        {{"restore", "--list", "iRacing"}, 1},
        {{"restore"}, 2},
        {{"restore", "X-Plane 13"}, 2},
        {{"restore", "X-Plane 11", "--all"}, 2},
        {{"restore", "X-Plane 11", "X-Plane 12"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const CliRun run = run_cli_in(state.path(), c.args);
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_TRUE(run.lines.empty());
    }
}

// The lines of `bytes`, cut at CR LF.
std::vector<std::string> crlf_split(const std::string& bytes) {
    std::vector<std::string> lines;
    // Each turn resumes 2 characters after the CR it found. For "a", CR LF, CR LF, "b": a match at
    // 1 gives "a", one at 3 gives an empty line, then none is left from 5. So blank lines are
    // kept, but text after the last CR LF is dropped.
    for (std::size_t from = 0, end; (end = bytes.find("\r\n", from)) != std::string::npos; from = end + 2)
        lines.push_back(bytes.substr(from, end - from));
    return lines;
}

// The expected file is built line by line from the saved one by the rules below, then compared
// whole, so an unwanted change to any of the several hundred lines is caught.
TEST(CliConfigure, XPlaneFilesAsXPlaneSavesThemGetTheAddressInSlot42AndKeepEveryOtherLine) {
    const struct {
        const char* game;
        const char* fixture;
        // The flags expected at 1 afterwards; each other flag line in the file is expected at 0.
        std::vector<std::string> indices;  // the data output flags switched on
        const char* added_after;           // the line the address goes after
    } versions[] = {
        {"X-Plane 11",
         "xplane11_saved/X-Plane.prf",
         {"2", "3", "4", "15", "16", "17", "19", "20", "96", "97", "98", "99", "100", "132", "133", "135"},
         "_snd_ip_str_19 192.168.1.20"},
        {"X-Plane 12", "xplane12_saved/X-Plane.prf", {"17"}, "_snd_pt_str_77 49000"},
    };
    // Keys that the saved file already has and whose value is set, each in its own place. The
    // address line of slot 42 is not among them: it is new, so it is inserted instead.
    const std::map<std::string, std::string> changed = {
        {"_udp_rate", "60.000000"}, {"_inet_rate", "60.000000"}, {"_rcv_port", "49000"},     {"_snd_port", "49001"},
        {"_bcn_port", "49707"},     {"_snd_use_ip_42", "1"},     {"_snd_pt_str_42", "49000"}};
    for (const auto& v : versions) {
        const std::vector<std::string> saved = crlf_split(bytes_of(fs::path(VELMORANE_SETTINGS_DATA) / v.fixture));
        // A fixture that is missing, or whose CR LF were turned into line feeds, would split into
        // no lines at all and leave nothing to compare.
        ASSERT_GT(saved.size(), 400u);
        std::vector<std::string> expected;
        for (const std::string& line : saved) {
            // The key ends at the first space. On a line without one, find gives npos and substr
            // takes the whole line, which then normally falls through to the unchanged case.
            const std::string key = line.substr(0, line.find(' '));
            if (key.rfind("_Binet", 0) == 0) {
                // "_Binet" has 6 characters, so "_Binet17" leaves "17". Whole strings are
                // compared, so an index of "1" is not taken for "17". For X-Plane 12, where only
                // 17 is listed, "_Binet2" becomes "_Binet2 0".
                const bool on = std::count(v.indices.begin(), v.indices.end(), key.substr(6)) > 0;
                expected.push_back(key + (on ? " 1" : " 0"));
            } else if (const auto it = changed.find(key); it != changed.end()) {
                expected.push_back(key + " " + it->second);
            } else {
                expected.push_back(line);
            }
            // Compares the saved line, value included, and inserts right after it.
            if (line == v.added_after) expected.push_back("_snd_ip_str_42 192.168.1.52");
        }
        // Exactly one line more: the anchor line must occur once in the fixture. If it had changed
        // there, the failure shows here and not as a long difference between files.
        ASSERT_EQ(expected.size(), saved.size() + 1);
        // The same content is tried with both line ends, and the line that is added must use the
        // file's own.
        for (const char* end : {"\r\n", "\n"}) {
            SCOPED_TRACE(std::string(v.game) + (end[0] == '\r' ? ", CR LF" : ", LF"));
            const GameFile file(nullptr, "X-Plane.prf");
            fs::create_directories(file.path.parent_path());
            // Binary mode writes the chosen line ends as they are. The stream is a temporary, so
            // it is closed at the end of this statement, before the program opens the file.
            std::ofstream(file.path, std::ios::binary) << joined_lines(saved, end);
            const CliRun run = run_cli_in(file.state(), {"configure", v.game, file.path.u8string(), address});
            EXPECT_EQ(run.exit_code, 0);
            ASSERT_GE(run.lines.size(), 2u);
            // The last line tells where the copy went, so the result is the one before it.
            EXPECT_EQ(run.lines[run.lines.size() - 2], "Fichier pour " + std::string(v.game) +
                                                           " modifi\u00e9 avec succ\u00e8s : " + file.path.u8string());
            EXPECT_EQ(bytes_of(file.path), joined_lines(expected, end));
        }
    }
}

// The expected text is put together in UTF-8 and converted in one go at the end. Comparing all the
// bytes catches a section written in the wrong encoding, a second mark, a second section, or an
// accented name damaged on the way.
TEST(CliConfigure, AGameIniSavedInUTF16GetsOneSectionInUTF16) {
    const GameFile file("kartkraft_utf16/Game.ini", "Game.ini");
    const std::vector<std::string> kept_before = {"[/Script/Engine.GameUserSettings]",
                                                  "bUseVSync=False",
                                                  "ResolutionSizeX=2560",
                                                  "ResolutionSizeY=1440",
                                                  "",
                                                  "[/Script/project_k.ProfileSettings]",
                                                  "PlayerName=Zo\u00e9 Br\u00fbl\u00e9",
                                                  "KartNumber=17",
                                                  "Team=\u00c9curie Lumi\u00e8re \u2691",
                                                  ""};
    // The section goes between the player's settings and the scalability groups. Its last, empty
    // entry is the blank line that separates it from the group that follows.
    const std::vector<std::string> section = {"[/Script/project_k.UDPManager]", "bConfigOverride=True",
                                              "OutputEndpoints=192.168.1.52:5899", "bEnableOutputStandard=True", ""};
    const std::vector<std::string> kept_after = {"[ScalabilityGroups]", "sg.ResolutionQuality=100.000000",
                                                 "sg.ViewDistanceQuality=3"};
    std::vector<std::string> expected = kept_before;
    expected.insert(expected.end(), section.begin(), section.end());
    expected.insert(expected.end(), kept_after.begin(), kept_after.end());

    const CliRun run = run_cli_in(file.state(), {"configure", "KartKraft", file.path.u8string(), address});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(bytes_of(file.path), utf16_with_mark(joined_lines(expected, "\r\n")));
}

// Game.ini as the game's maker documents it for two receivers: both stay, after the simulator.
TEST(CliConfigure, KartKraftKeepsTheOtherReceiversOfTheGame) {
    const GameFile file("kartkraft_receivers/Game.ini", "Game.ini");
    const std::string section =
        "[/Script/project_k.UDPManager]\r\nbConfigOverride=True\r\n"
        "OutputEndpoints=\"127.0.0.1:5000\"\r\nOutputEndpoints=\"10.0.0.1:5001\"\r\n"
        "bEnableOutputStandard=True\r\n\r\n";
    const std::size_t at = file.bytes.find(section);
    // Makes sure that the fixture holds the section in exactly this form; replace() would throw on
    // npos.
    ASSERT_NE(at, std::string::npos);
    std::string expected = file.bytes;
    // Only the simulator's line is added, ahead of the two receivers, which keep their quotes and
    // order. The rest of the expected file is the fixture itself.
    expected.replace(at, section.size(),
                     "[/Script/project_k.UDPManager]\r\nbConfigOverride=True\r\nOutputEndpoints=192.168.1.52:5899\r\n"
                     "OutputEndpoints=\"127.0.0.1:5000\"\r\nOutputEndpoints=\"10.0.0.1:5001\"\r\n"
                     "bEnableOutputStandard=True\r\n\r\n");

    const CliRun run = run_cli_in(file.state(), {"configure", "KartKraft", file.path.u8string(), address});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(bytes_of(file.path), expected);
    EXPECT_EQ(run_cli_in(file.state(), {"restore", "KartKraft"}).exit_code, 0);
    // The copy kept was of the whole file, so the receivers' section comes back without the added
    // line.
    EXPECT_EQ(bytes_of(file.path), file.bytes);
}

TEST(CliConfigure, TheConsoleShowsTheInstructionsBeforeTheResult) {
    TempFolder folder;
    const fs::path file = folder.path() / "Game.ini";
    // The file does not exist yet, but its folder does. KartKraft then gets a new file and exit
    // code 0, whereas the table's row with a missing folder fails.
    const CliRun run = run_cli_in(folder.path() / "state", {"configure", "KartKraft", file.u8string(), address});
    EXPECT_EQ(run.exit_code, 0);
    const std::vector<std::string> console = {
        "Pour KartKraft, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :",
        std::string(116, '-'),
        "Le fichier Game.ini a correctement \u00e9t\u00e9 modifi\u00e9 pour l'IP 192.168.1.52 .",
    };
    auto next = run.lines.begin();
    for (const auto& entry : console) {
        // Each search starts where the last match was found, so the entries must appear in this
        // order while other lines may stand between them. The ASSERT stops the loop before it
        // would go on from the end.
        next = std::find(next, run.lines.end(), entry);
        ASSERT_NE(next, run.lines.end()) << entry;
    }
    // A new file holds the section and nothing else.
    EXPECT_EQ(bytes_of(file),
              "[/Script/project_k.UDPManager]\r\nbConfigOverride=True\r\n"
              "OutputEndpoints=192.168.1.52:5899\r\nbEnableOutputStandard=True\r\n\r\n");
}

// A FIFO or a device given as the game's file: the failure line at once, never a wait for a
// writer or a read without end.
TEST(CliConfigure, AFileThatIsNotARegularFileFailsAtOnce) {
    TempFolder folder;
    const fs::path fifo = folder.path() / "Game.ini";
    // Opening a FIFO for reading normally blocks until a writer comes, and nothing here ever
    // writes to it, so a program that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    // The wording depends on the game: X-Plane and KartKraft say that the file cannot be opened,
    // DiRT and F1 give just the general failure. /dev/zero stands for a file whose end never
    // comes.
    const struct {
        const char* game;
        std::string file;
        std::string result;
    } cases[] = {
        {"DiRT 4", "/dev/zero", failed},
        {"X-Plane 12", "/dev/zero", cannot_open},
        {"KartKraft", fifo.string(), cannot_open},
        {"F1 2019", fifo.string(), failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.game) + " " + c.file);
        const CliRun run = run_cli_in(folder.path() / "state", {"configure", c.game, c.file, address});
        EXPECT_EQ(run.exit_code, 1);
        ASSERT_FALSE(run.lines.empty());
        // The result is the last line: nothing was changed, so no entry about a copy follows it.
        EXPECT_EQ(run.lines.back(), c.result);
    }
}

TEST(CliConfigure, UsageErrorsTouchNothing) {
    // The first row differs from the real name only in its capitals, so names must be given
    // exactly. The file itself is valid in every row, so the refusal can come only from the other
    // arguments.
    const struct {
        const char* what;
        std::vector<std::string> args;  // after the file: "{file}" stands for it
    } cases[] = {
        {"unknown game", {"Dirt 4", "{file}", address}},
        {"a game that synchronises", {"iRacing", "{file}", address}},
        {"the no-game entry", {"S\u00e9lectionnez un jeu", "{file}", address}},
        {"an address the panel rejects", {"DiRT 4", "{file}", "192.168.1.255"}},
        {"a network prefix", {"DiRT 4", "{file}", "192.168.1."}},
        {"no address", {"DiRT 4", "{file}"}},
        {"one argument too many", {"DiRT 4", "{file}", address, "x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const fs::path file = folder.path() / fs::u8path(dirt4);
        fs::create_directories(file.parent_path());
        fs::copy_file(fs::path(VELMORANE_SETTINGS_DATA) / "dirt4/hardware_settings_config.xml", file);
        const std::string before = bytes_of(file);

        std::vector<std::string> args = {"configure"};
        // The marker is replaced when it is the whole argument, unlike in the result lines of the
        // table, where it is found inside a text.
        for (const auto& a : c.args) args.push_back(a == "{file}" ? file.u8string() : a);
        const CliRun run = run_cli_in(folder.path() / "state", args);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_TRUE(run.lines.empty());
        EXPECT_EQ(bytes_of(file), before);
    }
}

// Assetto Corsa: the app installed from the archive beside the program, the user's python.ini
// found in the game's Proton prefix or in the Documents folder.
class CliAssettoCorsa : public ::testing::Test {
protected:
    // Runs before each test on a new fixture object, so one test may delete the archive or spoil
    // the user's file without touching the other.
    void SetUp() override {
        // A program folder of the test's own, for its tools/ folder.
        fs::create_directories(program.parent_path());
        fs::copy_file(VELMORANE_CLI, program);
        velmorane::testing::put_file(
            (program.parent_path() / "tools" / "Velmorane_exp.zip").u8string(),
            velmorane::testing::zip_archive({{"apps/python/Velmorane_exp/Velmorane_exp.py", "import ac\r\n"},
                                             {"apps/python/Velmorane_exp/device.ini", ""}}));
        // Starts switched off, so that both a change to this file and its being left alone can be
        // seen.
        velmorane::testing::put_file(user_ini.u8string(), "[VELMORANE_EXP]\r\nACTIVE=0\r\n");
    }

    // HOME and the Documents folder both lie in the test's folder, so no real player files are
    // found. No test creates the exe it passes: the path serves to find the game's folder.
    CliRun configure(const fs::path& exe) {
        return run_cli({"configure", "Assetto Corsa", exe.u8string(), address}, program.u8string(),
                       {"HOME=" + (folder.path() / "home").u8string(), "XDG_DOCUMENTS_DIR=" + documents.u8string()});
    }

    // The paths below are built from this member, and user_ini from documents, so the order of
    // declaration must be kept.
    TempFolder folder;
    const fs::path program = folder.path() / "Configurateur Velmorane" / "velmorane-cli";
    const fs::path documents = folder.path() / "Mes documents";
    const fs::path user_ini = documents / "Assetto Corsa" / "cfg" / "python.ini";
    // The closing lines of the installation, which are printed even when an earlier step failed;
    // the exit code, not these lines, tells success.
    const std::vector<std::string> end = {
        "Le plug-in permettant \u00e0 votre simulateur de vous faire ressentir le relief a \u00e9t\u00e9 "
        "install\u00e9 avec succ\u00e9s.",
        "Bonne route ;)"};
    // What is added at the end of a python.ini that has no section for the app: the existing text
    // stays as it is and the section follows after blank lines.
    const std::string block = "\r\n\r\n[VELMORANE_EXP]\r\nACTIVE=1";
};

TEST_F(CliAssettoCorsa, AGameInASteamLibraryIsSwitchedOnInItsProtonPrefix) {
    const fs::path library = folder.path() / "SteamLibrary" / "steamapps";
    const fs::path game = library / "common" / "assettocorsa";
    // The layout of a Steam library: games under steamapps/common, their Proton prefixes under
    // steamapps/compatdata. The prefix can therefore be reached from the game's own path.
    const fs::path prefix_ini = library / "compatdata" / "244210" / "pfx" / "drive_c" / "users" / "steamuser" /
                                "Documents" / "Assetto Corsa" / "cfg" / "python.ini";
    velmorane::testing::put_file((game / "cfg" / "python.ini").u8string(), "[ALL]\r\nENABLE=1\r\n");
    velmorane::testing::put_file(prefix_ini.u8string(), "[SECTORS]\r\nACTIVE=1\r\n");

    const CliRun run = configure(game / "AssettoCorsa.exe");
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_GE(run.lines.size(), 3u);
    // The last three lines are the two closing entries and the line on the kept copies; the range
    // stops before that last one, which is checked separately.
    EXPECT_EQ(std::vector<std::string>(run.lines.end() - 3, run.lines.end() - 1), end);
    EXPECT_EQ(run.lines.back().rfind("Copie des fichiers avant modification conserv\u00e9e dans : ", 0), 0u);
    EXPECT_EQ(bytes_of(game / "apps" / "python" / "Velmorane_exp" / "Velmorane_exp.py"), "import ac\r\n");
    // The archive's device.ini does not stay as it was unpacked: it gets the simulator's address,
    // which is how the installed app learns where to send.
    EXPECT_EQ(bytes_of(game / "apps" / "python" / "Velmorane_exp" / "device.ini"),
              "[SIMU]\r\nip_simu = 192.168.1.52\r\n");
    EXPECT_EQ(bytes_of(game / "cfg" / "python.ini"), "[ALL]\r\nENABLE=1\r\n" + block);
    EXPECT_EQ(bytes_of(prefix_ini), "[SECTORS]\r\nACTIVE=1\r\n" + block);
    // The prefix has a python.ini, so the one in the Documents folder must not be touched,
    // although it exists and is switched off.
    EXPECT_EQ(bytes_of(user_ini), "[VELMORANE_EXP]\r\nACTIVE=0\r\n");

    // The way back: both python.ini files as they were.
    const CliRun restore =
        run_cli({"restore", "Assetto Corsa"}, program.u8string(), {"HOME=" + (folder.path() / "home").u8string()});
    // Needs the same HOME as "configure", since XDG_DATA_HOME is not set by this test. The
    // Documents folder is not given: the prefix's file is put back without it.
    EXPECT_EQ(restore.exit_code, 0);
    EXPECT_EQ(bytes_of(game / "cfg" / "python.ini"), "[ALL]\r\nENABLE=1\r\n");
    EXPECT_EQ(bytes_of(prefix_ini), "[SECTORS]\r\nACTIVE=1\r\n");
}

TEST_F(CliAssettoCorsa, AGameElsewhereIsSwitchedOnInTheDocumentsFolderAndTheExitCodeFollowsEveryStep) {
    const fs::path game = folder.path() / "Jeux" / "assettocorsa";
    velmorane::testing::put_file((game / "cfg" / "python.ini").u8string(), "[ALL]\r\nENABLE=1\r\n");

    CliRun run = configure(game / "AssettoCorsa.exe");
    EXPECT_EQ(run.exit_code, 0);
    // This file already has the section, so its value is changed instead of a block being added,
    // and the text comes out in another form, with spaces round the equals sign and a blank line
    // after.
    EXPECT_EQ(bytes_of(user_ini), "[VELMORANE_EXP]\r\nACTIVE = 1\r\n\r\n");

    // Without the archive: the failed first step, the end entries all the same, exit code 1.
    fs::remove(program.parent_path() / "tools" / "Velmorane_exp.zip");
    run = configure(game / "AssettoCorsa.exe");
    EXPECT_EQ(run.exit_code, 1);
    const std::vector<std::string> tail = {
        "le fichier Velmorane_exp.zip n'a pas \u00e9t\u00e9 trouv\u00e9 dans le dossier tools:",
        (program.parent_path() / "tools" / "Velmorane_exp.zip").u8string(), end[0], end[1]};
    // In that order, diagnostic lines between them; the end entries last.
    auto next = run.lines.begin();
    for (const auto& entry : tail) {
        next = std::find(next, run.lines.end(), entry);
        ASSERT_NE(next, run.lines.end()) << entry;
    }
    // After the loop, next stands on the last closing entry. Being also the last line of the
    // output, it shows that nothing follows, not even an entry about kept copies.
    EXPECT_EQ(next, run.lines.end() - 1);

    // A user file that cannot be read as INI: left alone, the installation stops, exit code 1.
    const std::string unreadable = "[VELMORANE_EXP]\r\nACTIVE=0\r\n[VELMORANE_EXP]\r\n";
    velmorane::testing::put_file(user_ini.u8string(), unreadable);
    run = configure(game / "AssettoCorsa.exe");
    EXPECT_EQ(run.exit_code, 1);
    ASSERT_FALSE(run.lines.empty());
    // Here the closing lines are absent, unlike with the missing archive: this failure stops the
    // installation, so its message comes last.
    EXPECT_EQ(run.lines.back(),
              "Installation interrompue : le fichier suivant n'est pas un fichier INI lisible, il "
              "n'a pas \u00e9t\u00e9 modifi\u00e9 : " +
                  user_ini.u8string());
    EXPECT_EQ(bytes_of(user_ini), unreadable);
}

// rFactor 2: "configure" installs the plug-in that the program folder carries. The test's own
// program folder (a copy of velmorane-cli beside the carried default state file, and a plug-in
// in "tools" or none), its own state folder.
class CliConfigureRFactor2 : public ::testing::Test {
protected:
    CliRun configure(const velmorane::testing::ProgramFolder& program, const std::string& exe) {
        const std::string cli = program.path() + "/velmorane-cli";
        // One test configures twice from the same program folder, and copy_file reports an error
        // when the target exists, so the copy is made just once.
        if (!fs::exists(cli)) fs::copy_file(VELMORANE_CLI, cli);
        return run_cli({"configure", "rFactor2", exe, address}, cli, {"XDG_DATA_HOME=" + xdg.path().u8string()});
    }
    std::string state_file() const { return (xdg.path() / "Configurateur Velmorane/Datas/game_info.json").string(); }
    // The default state file that lies beside the built program. It is given to each program
    // folder and also serves as the reference for a state in which nothing was recorded.
    static std::string carried() { return (fs::path(VELMORANE_CLI).parent_path() / "Datas/game_info.json").string(); }
    // For lines whose place in the output does not matter; where it does, the tests compare by
    // index or by range.
    static bool holds(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    TempFolder xdg;
    velmorane::testing::Rf2Install game;
};

TEST_F(CliConfigureRFactor2, InstalledAndRecordedGivesZeroAndAgainOnceSetUp) {
    velmorane::testing::ProgramFolder program(true, carried());
    velmorane::testing::put_file(game.settings(), velmorane::testing::plugin_settings());
    // The second round starts from what the first left: the plug-in in place and the state
    // recorded as done. It must give the same files, the same closing lines and 0 again.
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(time);
        const CliRun run = configure(program, game.exe());
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(bytes_of(game.dll()), bytes_of(program.plugin()));
        // The whole text is compared, so the record must hold these three values and no others, in
        // the form that json_text writes.
        EXPECT_EQ(bytes_of(state_file()),
                  velmorane::json_text({{"rFactor2", {{"config", "done"}, {"path", game.dll()}, {"IP", address}}}}));
        ASSERT_GE(run.lines.size(), 3u);
        // Ends with the game chosen again, now set up.
        EXPECT_EQ(std::vector<std::string>(run.lines.end() - 3, run.lines.end()),
                  (std::vector<std::string>{
                      "Pour rFactor2, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :",
                      "C:/Programmes(x86)/Steam/steamapps/common/rFactor2/Bin64", std::string(116, '-')}));
        EXPECT_TRUE(holds(run.lines, "Pour commencer, s\u00e9lectionner un jeu \u00e0 rendre compatible"));
    }
    // The key has a space inside its quotes, before the word. A search for the word directly after
    // the quote would not find this entry.
    EXPECT_NE(bytes_of(game.settings()).find("\" Enabled\": 1,"), std::string::npos);
}

TEST_F(CliConfigureRFactor2, ACopyThatFailsOrAStateFileThatCannotServeGivesOne) {
    velmorane::testing::put_file(game.settings(), velmorane::testing::plugin_settings());
    {
        // The braces end this program folder's life before the second half, while the game and the
        // state folder belong to the fixture and carry over.
        velmorane::testing::ProgramFolder without_plugin(false, carried());
        const CliRun run = configure(without_plugin, game.exe());
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_TRUE(holds(run.lines, "/!\\ La copie de certains fichiers a \u00e9chou\u00e9e /!\\ "));
        EXPECT_TRUE(holds(run.lines,
                          "Veuillez v\u00e9rifier que le jeu n'est pas lanc\u00e9 et que vous avez les "
                          "droits administrateurs."));
        // The default was put in the state folder, but the failed copy was not recorded as done,
        // so the game still counts as not set up.
        EXPECT_EQ(bytes_of(state_file()), bytes_of(carried()));
        EXPECT_FALSE(fs::exists(game.dll()));
    }
    const std::string damaged = "{\"rFactor2\": {\"config\": \"not done\"";
    // Replaces the state file left by the first half with one that breaks off before its braces
    // close, so it cannot be read as JSON.
    velmorane::testing::put_file(state_file(), damaged);
    velmorane::testing::ProgramFolder program(true, carried());
    const CliRun run = configure(program, game.exe());
    EXPECT_EQ(run.exit_code, 1);
    const std::string first =
        "/!\\ rFactor2 : le fichier \"" + state_file() + "\" n'est pas un fichier JSON valide. /!\\ ";
    EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), first), 2);  // on the choice, and on "Configurer"
    // The damaged file is left for the user to look at: neither repaired nor replaced by the
    // default, although this program folder carries one.
    EXPECT_EQ(bytes_of(state_file()), damaged);
    EXPECT_FALSE(fs::exists(game.dll()));
    // The plug-in was available this time, so the unreadable state file alone stopped the run
    // before the game's folder or settings were changed.
    EXPECT_EQ(bytes_of(game.settings()), velmorane::testing::plugin_settings());
}

}  // namespace
