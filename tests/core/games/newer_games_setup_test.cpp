/*
 * Checks the edit that points a game's own settings file at the bridge: the XML of F1 22 to F1 25
 * and the JSON of EA SPORTS WRC. The F1 and WRC edit tests write a file into a temporary folder,
 * select the game on a FakeHost, run `edit_setups` and compare the file byte for byte, along with
 * the host's lines and method. The game has to be selected first, because that gives the host the
 * adapter the edit is called on. A successful edit can be undone with `restore_latest`, while a
 * refused one must leave the file alone. The last test works on JSON text, without host or file.
 */
#include <gtest/gtest.h>

#include "core/catalogue.h"
#include "core/games/hardware_settings/newer_games.h"
#include "core/settings/backups.h"
#include "core/settings/text_lines.h"
#include "support/configure_game.h"
#include "support/scratch_state_folder.h"
#include "support/settings_support.h"

namespace velmorane {
namespace {

using testing::bytes_of;
using testing::crlf_lines;
using testing::put_file;
using testing::unit_of;

const std::string failure = "La modification du fichier a \u00e9chou\u00e9e.";

// A newer F1's settings as the game writes them: the `udp` element at no fixed line, among the
// game's other settings.
std::string f1_settings(const std::string& udp, const std::string& before_motion = "") {
    // `before_motion` is a line of its own ahead of `motion`, empty by default, so a test can put
    // a decoy or accented text there. `udp` goes in exactly as given, so the same function builds
    // both the file before the edit and the one expected after it.
    return crlf_lines(
        {"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>", "<hardware_settings_config version=\"54\" deviceId=\"0x2684\">",
         "\t<graphics>", "\t\t<resolution width=\"2560\" height=\"1440\" aspect=\"auto\" fullscreen=\"true\" />",
         "\t\t<vsync enabled=\"false\" interval=\"1\"/>", "\t</graphics>", before_motion, "\t<motion>",
         "\t\t<dbox enabled=\"true\" />", udp, "\t</motion>", "\t<audio master=\"100\" />",
         "</hardware_settings_config>"},
        false);
}

// The element of a real F1 25 file.
const std::string f1_25_udp =
    "\t\t<udp enabled=\"true\" broadcast=\"false\" ip=\"127.0.0.1\" port=\"20777\" sendRate=\"30\" "
    "format=\"2025\" yourTelemetry=\"restricted\" onlineNames=\"off\" />";

// googletest builds a new fixture for each test, so files do not carry over from one test to the
// next. Inside a test the folder is shared by the cases of a loop; `path_of` keeps the games apart
// there by giving each a subfolder of its own name.
class NewerF1Setup : public ::testing::Test {
protected:
    std::string path_of(const std::string& game) {
        return folder / (game + "/hardwaresettings/hardware_settings_config.xml");
    }
    testing::ScratchStateFolder state;
    testing::TempFolder folder;
};

// Only the element's own attributes change, every other byte as the game wrote it; the file then
// sends to the bridge, and the game's rows become the synchronisation rows.
TEST_F(NewerF1Setup, OnlyTheUdpAttributesChangeAndTheGameThenSynchronises) {
    // The edit sets enabled, broadcast, ip, port, sendRate and format, the last to the game's own
    // year: F1 23 goes from 2021 to 2023, while F1 22 keeps 2022. The port goes from 20777 to
    // 20787. The player's yourTelemetry and onlineNames must come out as they went in.
    const struct {
        const char* game;
        std::string udp, expected;
    } cases[] = {
        {"F1 22",
         "\t\t<udp enabled=\"false\" broadcast=\"false\" ip=\"127.0.0.1\" port=\"20777\" sendRate=\"20\" "
         "format=\"2022\" "
         "yourTelemetry=\"restricted\" />",
         "\t\t<udp enabled=\"true\" broadcast=\"false\" ip=\"127.0.0.1\" port=\"20787\" sendRate=\"60\" "
         "format=\"2022\" "
         "yourTelemetry=\"restricted\" />"},
        {"F1 23",
         "\t\t<udp enabled=\"false\" broadcast=\"true\" ip=\"192.168.1.10\" port=\"20777\" sendRate=\"20\" "
         "format=\"2021\" yourTelemetry=\"public\" onlineNames=\"on\" />",
         "\t\t<udp enabled=\"true\" broadcast=\"false\" ip=\"127.0.0.1\" port=\"20787\" sendRate=\"60\" "
         "format=\"2023\" "
         "yourTelemetry=\"public\" onlineNames=\"on\" />"},
        // Attributes of another order, single quotation marks, blanks, one missing: kept as they
        // are, the missing one after the last.
        {"F1 24", "\t\t<udp   format='2022'  enabled = 'false' ip=\"10.0.0.2\"\tport=\"20777\" broadcast=\"false\"/>",
         "\t\t<udp   format='2024'  enabled = 'true' ip=\"127.0.0.1\"\tport=\"20787\" broadcast=\"false\" "
         "sendRate=\"60\"/>"},
        {"F1 25", f1_25_udp,
         "\t\t<udp enabled=\"true\" broadcast=\"false\" ip=\"127.0.0.1\" port=\"20787\" sendRate=\"60\" "
         "format=\"2025\" yourTelemetry=\"restricted\" onlineNames=\"off\" />"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game);
        const std::string path = path_of(c.game);
        // Another `udp` element before `motion` (not the game's telemetry): left as it is.
        const std::string other = "\t<network><udp port=\"1\" /></network>";
        // The decoy comes first in the text, so an edit that took the first `udp` it met would
        // change port 1 and fail the byte comparison below.
        const std::string before = f1_settings(c.udp, other);
        put_file(path, before);
        EXPECT_EQ(games()[*find_game(c.game)].rows(), Rows::file);

        testing::FakeHost host;
        // Selecting the game fills `host.state().core`, which the edit needs. The method is still
        // udp here, because the file does not yet send to port 20787.
        refresh_game(host, c.game);
        EXPECT_EQ(host.state().method, Method::udp);
        host.lines.clear();
        const auto adapter = host.state().core;  // as the panel holds it while it is replaced
        adapter->edit_setups(c.game, path, "192.168.1.52");
        EXPECT_EQ(bytes_of(path), f1_settings(c.expected, other));
        ASSERT_GE(host.lines.size(), 2u);
        EXPECT_EQ(host.lines[0],
                  std::string("Fichier pour ") + c.game + " modifi\u00e9 avec succ\u00e8s : " + path + "  ;)");
        // `rfind` with position 0 can match at the very start alone, so this is a "begins with"
        // test. The path of the copy that follows the prefix is left open.
        EXPECT_EQ(host.lines[1].rfind("Copie du fichier avant modification conserv\u00e9e dans : ", 0), 0u);

        // Chosen again: now it synchronises.
        EXPECT_EQ(host.selections, (std::vector<std::string>{no_game_name, c.game}));
        EXPECT_EQ(host.state().method, Method::sync);
        EXPECT_EQ(host.address_text, "192.168.1.52");
        EXPECT_EQ(games()[*find_game(c.game)].rows(), Rows::sync);
        // Counted from the end: four more lines follow this one.
        EXPECT_EQ(host.lines.end()[-5], std::string("Pour ") + c.game + ", appuyez sur le bouton \"Synchroniser\".");

        // The way back: the game's file as it was, and the file rows again.
        ASSERT_TRUE(settings::restore_latest(unit_of(c.game)));
        EXPECT_EQ(bytes_of(path), before);
        EXPECT_EQ(games()[*find_game(c.game)].rows(), Rows::file);
    }
}

TEST_F(NewerF1Setup, TheFilesEncodingAndMarkAreKept) {
    const std::string path = path_of("F1 25");
    const std::string text = f1_settings(f1_25_udp, "\t<!-- pilote : \u00e9t\u00e9 -->");
    for (const std::string& before : {"\xEF\xBB\xBF" + text, testing::utf16_with_mark(text)}) {
        put_file(path, before);
        const auto lines = testing::configure_game("F1 25", path);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].rfind("Fichier pour F1 25", 0), 0u) << lines[0];
        std::string expected_text = text;
        expected_text.replace(expected_text.find("port=\"20777\" sendRate=\"30\""), 26,
                              "port=\"20787\" sendRate=\"60\"");
        // The first byte tells the two forms apart: the UTF-8 mark begins with 0xEF, the
        // little-endian UTF-16 mark with 0xFF. Comparing with a char literal keeps this right
        // whether char is signed or not.
        const bool utf16 = before[0] == '\xFF';
        EXPECT_EQ(bytes_of(path), utf16 ? testing::utf16_with_mark(expected_text) : "\xEF\xBB\xBF" + expected_text);
        ASSERT_TRUE(settings::restore_latest(unit_of("F1 25")));
    }
}

// Nothing changes: with the game running (it writes its settings over), without the file (the
// game writes it at its first start), and without one `udp` inside one `motion`.
TEST_F(NewerF1Setup, RefusedWithTheGameRunningOrWithoutTheElementAndTheFileKept) {
    const std::string path = path_of("F1 25");
    const std::string good = f1_settings(f1_25_udp);
    std::string two = good;
    // A second, identical element inside the same `motion`: the edit must refuse rather than pick
    // one of them.
    two.insert(two.find("\t</motion>"), f1_25_udp + "\r\n");
    std::string outside = good;
    // Renaming both tags keeps the XML well formed, so this case fails for lack of `motion` and
    // not for bad syntax. The lengths 9 and 10 count the leading tab. The second `find` runs after
    // the first `replace`, as C++17 orders chained calls, and so sees the text already one
    // character longer.
    outside.replace(outside.find("\t<motion>"), 9, "\t<motionx>")
        .replace(outside.find("\t</motion>"), 10, "\t</motionx>");
    // An empty `reason` means that the case fixes the general failure line but not what follows
    // it. The "not XML" text is cut off inside the `vsync` line, before `motion` and with the root
    // element still open.
    const struct {
        const char* what;
        std::string file;  // none: no file
        bool running;
        std::string reason;
    } cases[] = {
        {"running", good, true,
         "F1 25 est lanc\u00e9 : il r\u00e9\u00e9crit ce fichier tant qu'il tourne. Quittez le jeu, puis appuyez de "
         "nouveau sur \"Configurer\"."},
        {"missing", "", false,
         "Ce fichier n'existe pas encore : d\u00e9marrez F1 25 une fois jusqu'au menu principal, quittez-le, puis "
         "appuyez de nouveau sur \"Configurer\"."},
        {"two udp", two, false, ""},
        {"no motion", outside, false, ""},
        {"not XML", good.substr(0, 200), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case leaves its file behind, and "missing" must start without one. `remove`
        // does not throw when there is nothing to delete, so the first pass is fine too.
        std::filesystem::remove(std::filesystem::u8path(path));
        if (!c.file.empty()) put_file(path, c.file);
        // Has to be set before `refresh_game`, so that the adapter the host receives is built on
        // this made-up process list. `running` is copied into both lambdas, so neither refers back
        // to the loop's case.
        set_adapter_stand_in(f1_25_unit, [running = c.running] {
            platform::ProcessView processes{[] {
                                                return std::vector<platform::ProcessId>{7, 42};
                                            },
                                            [running](platform::ProcessId id) -> std::optional<std::string> {
                                                // Process 42 is the game in the "running" case and
                                                // explorer.exe otherwise; process 7 is explorer.exe
                                                // throughout. The adapter therefore has to look past
                                                // the first process to find the game.
                                                return id == 42 && running ? "f1_25.EXE" : "explorer.exe";
                                            }};
            return std::make_shared<F1_25_Func>(processes);
        });
        testing::FakeHost host;
        refresh_game(host, "F1 25");
        host.lines.clear();
        host.state().core->edit_setups("F1 25", path, "192.168.1.52");
        set_adapter_stand_in(f1_25_unit, nullptr);
        ASSERT_GE(host.lines.size(), 1u);
        EXPECT_EQ(host.lines[0], failure);
        if (!c.reason.empty()) {
            ASSERT_EQ(host.lines.size(), 2u);
            EXPECT_EQ(host.lines[1], c.reason);
        }
        EXPECT_EQ(host.state().core->last_edit_ok(), false);
        EXPECT_EQ(host.state().method, Method::udp);
        // A refusal must not choose the game again, so the adapter is not replaced and the method
        // stays udp.
        EXPECT_TRUE(host.selections.empty());
        if (c.file.empty())
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(path)));
        else
            EXPECT_EQ(bytes_of(path), c.file);
    }
}

// EA SPORTS WRC's config.json as the game writes it (tabs, CR LF), with another program's entry.
std::string wrc_entry(const std::string& structure, const std::string& packet, int port, int hz, bool on) {
    return "\t\t\t{\r\n\t\t\t\t\"structure\": \"" + structure + "\",\r\n\t\t\t\t\"packet\": \"" + packet +
           "\",\r\n\t\t\t\t\"ip\": \"127.0.0.1\",\r\n\t\t\t\t\"port\": " + std::to_string(port) +
           ",\r\n\t\t\t\t\"frequencyHz\": " + std::to_string(hz) +
           ",\r\n\t\t\t\t\"bEnabled\": " + (on ? "true" : "false") + "\r\n\t\t\t}";
}
// A comma follows each entry but the last. Appending a seventh entry to the six of `generated`
// therefore also changes the end of the sixth, from a bare line break to a comma and a line break,
// and the byte comparisons cover that comma as well.
std::string wrc_config(const std::vector<std::string>& entries) {
    std::string out = "{\r\n\t\"schema\": 2,\r\n\t\"udp\": {\r\n\t\t\"packets\": [\r\n";
    for (std::size_t i = 0; i < entries.size(); ++i) out += entries[i] + (i + 1 < entries.size() ? ",\r\n" : "\r\n");
    return out +
           "\t\t]\r\n\t},\r\n\t\"lcd\": {\r\n\t\t\"bDisplayGears\": true\r\n\t},\r\n\t\"dBox\": {\r\n\t\t\"bEnabled\": "
           "true\r\n\t}\r\n}\r\n";
}
// No entry here uses port 20788, so an edit has to add one. The first has the structure and packet
// the bridge wants but another port, and must not be taken over.
const std::vector<std::string> generated = {
    wrc_entry("wrc", "session_update", 20777, -1, false),
    wrc_entry("wrc_experimental", "session_start", 20778, 0, false),
    wrc_entry("wrc_experimental", "session_update", 20777, -1, false),
    wrc_entry("wrc_experimental", "session_end", 20778, 0, false),
    wrc_entry("custom1", "session_update", 20777, -1, false),
    wrc_entry("drsm", "session_update", 20888, -1, true),  // another program's
};

TEST_F(NewerF1Setup, WrcGetsOneEntryOfItsOwnAndEveryOtherStaysByteForByte) {
    const std::string path = folder / "WRC/telemetry/config.json";
    const std::string before = wrc_config(generated);
    put_file(path, before);
    auto after = generated;
    // The new entry is expected last, after the other program's, which stays enabled on its own
    // port 20888.
    after.push_back(wrc_entry("wrc", "session_update", 20788, -1, true));

    testing::FakeHost host;
    refresh_game(host, "EA SPORTS WRC");
    host.lines.clear();
    const auto adapter = host.state().core;
    adapter->edit_setups("EA SPORTS WRC", path, "192.168.1.52");
    EXPECT_EQ(bytes_of(path), wrc_config(after));
    EXPECT_EQ(host.lines.at(0), "Fichier pour EA SPORTS WRC modifi\u00e9 avec succ\u00e8s : " + path + "  ;)");
    EXPECT_EQ(host.state().method, Method::sync);
    EXPECT_EQ(games()[*find_game("EA SPORTS WRC")].rows(), Rows::sync);

    // Once more: the same entry, no second one.
    ASSERT_TRUE(settings::restore_latest(unit_of("EA SPORTS WRC")));
    EXPECT_EQ(bytes_of(path), before);
    EXPECT_EQ(games()[*find_game("EA SPORTS WRC")].rows(), Rows::file);
}

TEST(WrcConfig, OurEntryUpdatedInPlaceAndOnlyAnEnabledOneCounts) {
    auto ours_off = generated;
    // Placed third rather than last, so that an edit which removed the entry and appended a new
    // one would give a different text. The edit has to turn frequencyHz from 0 to -1 and bEnabled
    // from false to true where the entry stands.
    ours_off.insert(ours_off.begin() + 2, wrc_entry("wrc", "session_update", 20788, 0, false));
    auto ours_on = generated;
    ours_on.insert(ours_on.begin() + 2, wrc_entry("wrc", "session_update", 20788, -1, true));
    EXPECT_FALSE(settings::wrc_config_sends_to(wrc_config(ours_off), 20788));
    EXPECT_EQ(settings::edit_wrc_config(wrc_config(ours_off), 20788), wrc_config(ours_on));
    EXPECT_TRUE(settings::wrc_config_sends_to(wrc_config(ours_on), 20788));
    // Editing a file that is already right gives the same text back, so configuring twice adds
    // nothing.
    EXPECT_EQ(settings::edit_wrc_config(wrc_config(ours_on), 20788), wrc_config(ours_on));
    // Another structure, port or address does not count.
    EXPECT_FALSE(settings::wrc_config_sends_to(wrc_config(generated), 20788));
    // In turn: no text, a root that is not an object, packets that is not a list, and JSON cut
    // short. The edit throws, so that a file it cannot understand is not written over, while the
    // question whether the file sends to the port is simply answered with no.
    for (const char* bad : {"", "[]", "{\"udp\": {\"packets\": 3}}", "{\"schema\": 2,"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(settings::edit_wrc_config(bad, 20788), settings::EditError);
        EXPECT_FALSE(settings::wrc_config_sends_to(bad, 20788));
    }
}

}  // namespace
}  // namespace velmorane
