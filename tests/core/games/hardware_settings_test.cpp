/*
 * Checks how telemetry settings files are edited for several racing games, and how the channel
 * list that goes with some of them is written, replaced, backed up and restored. The tests build
 * file contents in memory, put them in a temporary game folder, run the configuration, then
 * compare the result lines and the raw bytes on disk. Two kinds of edit are covered: one changes
 * quoted values on fixed line numbers and leaves other bytes alone, the other parses the XML and
 * writes the whole document again. Refused input must leave the settings file as it was and create
 * no channel list folder. The last tests call the path derivation directly and touch no files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/games/hardware_settings/hardware_settings.h"
#include "core/settings/text_lines.h"
#include "support/configure_game.h"
#include "support/scratch_state_folder.h"
#include "support/settings_support.h"

namespace velmorane {
namespace {

using testing::bytes_of;
using testing::crlf_lines;
using testing::joined_lines;
using testing::put_file;
using testing::unit_of;

// The expected elements below repeat this address as literal text, so a change here must be made
// in those strings too.
const std::string ip = "192.168.1.52";
const std::string failure = "La modification du fichier a \u00e9chou\u00e9e.";

// The channel list, as the simulator reads it.
const std::string packet_lines = R"(
<custom_udp>
<float channel="total_time" scale="1.0" />
<float channel="lap_time" scale="1.0" />
<float channel="lap_distance" scale="1.0" />
<float channel="total_distance" scale="1.0" />
<float channel="position_x" scale="1.0" />
<float channel="position_y" scale="1.0" />
<float channel="position_z" scale="1.0" />
<float channel="speed" scale="1.0" />
<float channel="velocity_x" scale="1.0" />
<float channel="velocity_y" scale="1.0" />
<float channel="velocity_z" scale="1.0" />
<float channel="left_dir_x" scale="-1.0" />
<float channel="left_dir_y" scale="-1.0" />
<float channel="left_dir_z" scale="-1.0" />
<float channel="forward_dir_x" scale="1.0" />
<float channel="forward_dir_y" scale="1.0" />
<float channel="forward_dir_z" scale="1.0" />
<float channel="suspension_position_bl" scale="1000.0" />
<float channel="suspension_position_br" scale="1000.0" />
<float channel="suspension_position_fl" scale="1000.0" />
<float channel="suspension_position_fr" scale="1000.0" />
<float channel="suspension_velocity_bl" scale="1000.0" />
<float channel="suspension_velocity_br" scale="1000.0" />
<float channel="suspension_velocity_fl" scale="1000.0" />
<float channel="suspension_velocity_fr" scale="1000.0" />
<float channel="wheel_patch_speed_bl" scale="1.0" />
<float channel="wheel_patch_speed_br" scale="1.0" />
<float channel="wheel_patch_speed_fl" scale="1.0" />
<float channel="wheel_patch_speed_fr" scale="1.0" />
<float channel="throttle_input" scale="1.0" />
<float channel="steering_input" scale="1.0" />
<float channel="brake_input" scale="1.0" />
<float channel="clutch_input" scale="1.0" />
<float channel="gear" scale="1.0" />
<float channel="gforce_lateral" scale="1.0" />
<float channel="gforce_longitudinal" scale="1.0" />
<float channel="lap" scale="1.0" />
<float channel="engine_rate" scale="1.0" />
<float channel="native_sli_support" scale="1.0" />
<float channel="race_position" scale="1.0" />
<float channel="kers_level" scale="1.0" />
<float channel="kers_level_max" scale="1.0" />
<float channel="drs" scale="1.0" />
<float channel="traction_control" scale="1.0" />
<float channel="abs" scale="1.0" />
<float channel="fuel_in_tank" scale="1.0" />
<float channel="fuel_capacity" scale="1.0" />
<float channel="in_pits" scale="1.0" />
<float channel="race_sector" scale="1.0" />
<float channel="sector_time_1" scale="1.0" />
<float channel="sector_time_2" scale="1.0" />
<float channel="brake_temp_bl" scale="1.0" />
<float channel="brake_temp_br" scale="1.0" />
<float channel="brake_temp_fl" scale="1.0" />
<float channel="brake_temp_fr" scale="1.0" />
<float channel="tyre_pressure_bl" scale="1.0" />
<float channel="tyre_pressure_br" scale="1.0" />
<float channel="tyre_pressure_fl" scale="1.0" />
<float channel="tyre_pressure_fr" scale="1.0" />
<float channel="laps_completed" scale="1.0" />
<float channel="total_laps" scale="1.0" />
<float channel="track_length" scale="1.0" />
<float channel="last_lap_time" scale="1.0" />
<float channel="max_rpm" scale="1.0" />
<float channel="idle_rpm" scale="1.0" />
<float channel="max_gears" scale="1.0" />
</custom_udp>)";

// A raw string holds bare line feeds, while the list is written with CR LF, so a CR goes in before
// each line feed. The text ends at the closing tag, so the expected file has no line end after its
// last line.
std::string expected_packet() {
    std::string out;
    for (char c : packet_lines.substr(1)) {  // past the opening line feed
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A DiRT 4 settings file of 58 lines, the last without a line end, with `udp` and `custom_udp`
// on lines 54 and 55.
std::vector<std::string> dirt4_lines(const std::string& udp, const std::string& custom_udp) {
    std::vector<std::string> lines = {"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>",
                                      "<hardware_settings_config version=\"38\" deviceId=\"0x1C82\">"};
    for (int i = 3; i <= 52; ++i) lines.push_back("\t\t<setting id=\"" + std::to_string(i) + "\" value=\"0\" />");
    lines.push_back("\t<motion_platform>");
    lines.push_back(udp);
    lines.push_back(custom_udp);
    lines.push_back("\t\t<dbox enabled=\"true\" />");
    lines.push_back("\t</motion_platform>");
    lines.push_back("</hardware_settings_config>");
    return lines;
}
// Five quoted values, in the order enabled, extradata, ip, port, delay. The edit is expected to
// change enabled, extradata and ip here; port and delay already hold their final values.
const std::string dirt4_udp =
    "\t\t<udp enabled=\"false\" extradata=\"0\" ip=\"127.0.0.1\" port=\"20777\" delay=\"1\" />";
const std::string dirt4_custom =
    "\t\t<custom_udp enabled=\"false\" filename=\"packet_data.xml\" ip=\"127.0.0.1\" port=\"20777\" delay=\"1\" />";

// An F1 settings file of 20 lines with `udp` on line 15, its lines ending with `end`.
std::string f1_file(const std::string& udp, const std::string& end = "\r\n") {
    std::vector<std::string> lines = {"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>",
                                      "<hardware_settings_config version=\"45\">"};
    for (int i = 3; i <= 13; ++i) lines.push_back("\t<setting id=\"" + std::to_string(i) + "\" />");
    lines.push_back("\t<motion>");
    lines.push_back(udp);
    lines.push_back("\t</motion>");
    for (int i = 17; i <= 19; ++i) lines.push_back("\t<setting id=\"" + std::to_string(i) + "\" />");
    lines.push_back("</hardware_settings_config>");
    return testing::joined_lines(lines, end);
}

// Inside this namespace `testing` means the project's own helpers, so the GoogleTest base class
// needs the leading `::`. A fresh fixture is built for each test, so files from one test are not
// seen by the next.
class HardwareSettings : public ::testing::Test {
protected:
    // The settings file in its game folder, as the dialog returns it.
    std::string settings_path(const std::string& game_folder,
                              const std::string& name = "hardware_settings_config.xml") {
        return folder / (game_folder + "/hardwaresettings/" + name);
    }
    // A sibling of the hardwaresettings folder, not a child of it. The tests use its absence as
    // proof that a failed run stopped before writing the channel list.
    std::string packet_folder(const std::string& game_folder) { return folder / (game_folder + "/motionplatform"); }
    // The string is taken as UTF-8 whatever the system's code page is, which matters on Windows
    // when the temporary folder has accented characters in its path.
    bool exists(const std::string& path) { return std::filesystem::exists(std::filesystem::u8path(path)); }

    // "Configurer" for `game` on `path`: the result line.
    std::string configure(const std::string& game, const std::string& path) {
        // Only the first line is returned. Tests that care about the lines after it, such as the
        // note on the kept copy, call configure_game themselves. An empty result makes `at` throw,
        // which fails the test.
        return testing::configure_game(game, path, ip).at(0);
    }

    // No test refers to this member by name; it is there for what it does while it lives. Members
    // are built in declaration order and destroyed in reverse, so it is in place before `folder`
    // exists and outlasts it.
    testing::ScratchStateFolder state;
    testing::TempFolder folder;
};

TEST_F(HardwareSettings, Dirt4SetsBothLinesKeepsEveryOtherByteAndWritesTheChannelList) {
    const std::string path = settings_path("DiRT 4");
    // The comment after custom_udp adds a sixth quoted text, "x", to a line whose element has
    // five. It must come through unchanged, which shows that the edit stops after the element's
    // own values.
    put_file(path, crlf_lines(dirt4_lines(dirt4_udp, dirt4_custom + " <!-- \"x\" -->"), false));
    const std::string expected = crlf_lines(
        dirt4_lines("\t\t<udp enabled=\"true\" extradata=\"3\" ip=\"192.168.1.52\" port=\"20777\" delay=\"1\" />",
                    "\t\t<custom_udp enabled=\"true\" filename=\"packet_data.xml\" ip=\"192.168.1.52\" "
                    "port=\"20777\" delay=\"1\" /> <!-- \"x\" -->"),
        false);
    // The second run starts from a file that already holds the new values and from an existing
    // channel list, so both writes must be repeatable without piling up changes.
    for (int run = 0; run < 2; ++run) {  // a second run gives the same files
        EXPECT_EQ(configure("DiRT 4", path), "Fichier pour Dirt 4 modifi\u00e9 avec succ\u00e8s : " + path + "  ;)");
        EXPECT_EQ(bytes_of(path), expected);
        EXPECT_EQ(bytes_of(packet_folder("DiRT 4") + "/packet_data.xml"), expected_packet());
    }
}

TEST_F(HardwareSettings, Dirt4WithoutItsTwoElementsInPlaceFailsAndChangesNothing) {
    std::vector<std::string> short_file = dirt4_lines(dirt4_udp, dirt4_custom);
    short_file.resize(54);
    std::vector<std::string> shifted = dirt4_lines(dirt4_udp, dirt4_custom);
    shifted.insert(shifted.begin() + 53, "\t\t<dbox enabled=\"true\" a=\"1\" b=\"2\" c=\"3\" d=\"4\" />");
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"54 lines", crlf_lines(short_file)},
        {"four quoted values on line 54",
         crlf_lines(dirt4_lines("\t\t<udp enabled=\"false\" extradata=\"0\" ip=\"127.0.0.1\" port=\"20777\" />",
                                dirt4_custom))},
        {"line 54 is another element with five quoted values", crlf_lines(shifted)},
        {"udp and custom_udp swapped", crlf_lines(dirt4_lines(dirt4_custom, dirt4_udp))},
        {"an element whose name starts with udp",
         crlf_lines(dirt4_lines("\t\t<udpx a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\" />", dirt4_custom))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = settings_path("DiRT 4");
        put_file(path, c.bytes);
        EXPECT_EQ(configure("DiRT 4", path), failure);
        EXPECT_EQ(bytes_of(path), c.bytes);
        // The fixture never creates this folder, so its absence shows that the settings lines are
        // checked before the channel list is written.
        EXPECT_FALSE(exists(packet_folder("DiRT 4")));
    }
}

TEST_F(HardwareSettings, ARefusedWriteFailsAndChangesNothing) {
    const std::string path = settings_path("DiRT 4");
    const std::string bytes = crlf_lines(dirt4_lines(dirt4_udp, dirt4_custom));
    put_file(path, bytes);
    // The content is valid here, so the failure can come only from the write. The missing folder
    // below then shows that the channel list is not written once the settings file has been
    // refused.
    testing::make_read_only(path);
    EXPECT_EQ(configure("DiRT 4", path), failure);
    EXPECT_EQ(bytes_of(path), bytes);
    EXPECT_FALSE(exists(packet_folder("DiRT 4")));
    // The extra "missing" folder was never created, so there is no file to read. The result is the
    // same failure line, not an exception reaching the caller.
    EXPECT_EQ(configure("DiRT 4", settings_path("DiRT 4", "missing/hardware_settings_config.xml")), failure);
}

TEST_F(HardwareSettings, F1SetsTheFirstSixQuotedValuesOfLine15InTheFilesOwnEncoding) {
    // Seven quoted values, of which the first six may change: enabled, broadcast, ip, port,
    // sendRate and format. The seventh, yourTelemetry, must keep "restricted". The sendRate goes
    // from 20 to 60, so a skipped value would show in the comparison.
    const std::string udp =
        "\t\t<udp enabled=\"false\" broadcast=\"false\" ip=\"127.0.0.1\" port=\"20777\" "
        "sendRate=\"20\" format=\"2018\" yourTelemetry=\"restricted\" />";
    const auto udp_after = [](const std::string& format) {
        return "\t\t<udp enabled=\"true\" broadcast=\"true\" ip=\"192.168.1.52\" port=\"20777\" sendRate=\"60\" "
               "format=\"" +
               format + "\" yourTelemetry=\"restricted\" />";
    };
    // The format value depends on the game: F1 2018 gets the word "legacy" where F1 2019 gets its
    // year. Starting both from "2018" means that the value has to change in either case.
    const struct {
        const char* game;
        const char* format;
        const char* success;
    } members[] = {
        {"F1 2018", "legacy", "Fichier pour F1 2018 modifi\u00e9 avec succ\u00e8s : "},
        {"F1 2019", "2019", "Fichier pour F1 2019 modifi\u00e9 avec succ\u00e8s : "},
    };
    using Encode = std::string (*)(const std::string&);
    const struct {
        const char* what;
        Encode encode;
    } encodings[] = {
        {"code page", [](const std::string& text) { return text; }},
        {"UTF-8 with its mark", [](const std::string& text) { return "\xEF\xBB\xBF" + text; }},
        {"UTF-16 LE", [](const std::string& text) { return testing::utf16_with_mark(text); }},
        {"UTF-16 BE", [](const std::string& text) { return testing::utf16_with_mark(text, true); }},
    };
    for (const auto& m : members) {
        for (const auto& e : encodings) {
            SCOPED_TRACE(std::string(m.game) + ", " + e.what);
            const std::string path = settings_path(m.game);
            put_file(path, e.encode(f1_file(udp)));
            EXPECT_EQ(configure(m.game, path), m.success + path + "  ;)");
            EXPECT_EQ(bytes_of(path), e.encode(f1_file(udp_after(m.format))));
            // These games get no channel list, so even a successful run must not create the
            // folder.
            EXPECT_FALSE(exists(packet_folder(m.game)));
        }
        SCOPED_TRACE(std::string(m.game) + ", line feeds");
        const std::string path = settings_path(m.game);
        put_file(path, f1_file(udp, "\n"));
        EXPECT_EQ(configure(m.game, path), m.success + path + "  ;)");
        EXPECT_EQ(bytes_of(path), f1_file(udp_after(m.format), "\n"));
    }
}

TEST_F(HardwareSettings, F1WithoutTheUdpElementOnLine15FailsAndChangesNothing) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"five quoted values", f1_file("\t\t<udp enabled=\"false\" broadcast=\"false\" ip=\"127.0.0.1\" "
                                       "port=\"20777\" sendRate=\"20\" />")},
        {"another element with six quoted values",
         f1_file("\t\t<fanatec a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\" f=\"6\" />")},
        {"an element whose name starts with udp",
         f1_file("\t\t<udp_v2 a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\" f=\"6\" />")},
        {"UTF-16 without its mark", std::string("<\0?\0\r\0\n\0", 8)},
    };
    for (const char* game : {"F1 2018", "F1 2019"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(game) + ", " + c.what);
            const std::string path = settings_path(game);
            put_file(path, c.bytes);
            // Compares the whole result, so the failure line must be the only one: no note about a
            // kept copy may follow when nothing was changed.
            EXPECT_EQ(testing::configure_game(game, path), std::vector<std::string>{failure});
            EXPECT_EQ(bytes_of(path), c.bytes);
        }
    }
}

TEST_F(HardwareSettings, Dirt4EditsItsLinesInTheFilesOwnEncodingAndLineEnds) {
    const std::vector<std::string> before = dirt4_lines(dirt4_udp, dirt4_custom);
    const std::vector<std::string> after =
        dirt4_lines("\t\t<udp enabled=\"true\" extradata=\"3\" ip=\"192.168.1.52\" port=\"20777\" delay=\"1\" />",
                    "\t\t<custom_udp enabled=\"true\" filename=\"packet_data.xml\" ip=\"192.168.1.52\" port=\"20777\" "
                    "delay=\"1\" />");
    const struct {
        const char* what;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"UTF-16 LE", testing::utf16_with_mark(crlf_lines(before)), testing::utf16_with_mark(crlf_lines(after))},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + crlf_lines(before), "\xEF\xBB\xBF" + crlf_lines(after)},
        {"CR only", testing::joined_lines(before, "\r"), testing::joined_lines(after, "\r")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = settings_path("DiRT 4");
        put_file(path, c.bytes);
        EXPECT_EQ(configure("DiRT 4", path), "Fichier pour Dirt 4 modifi\u00e9 avec succ\u00e8s : " + path + "  ;)");
        EXPECT_EQ(bytes_of(path), c.expected);
    }
}

// The DiRT RALLY 2.0 settings file as read, and as written; `e_acute` as the file's encoding has
// it.
std::vector<std::string> dirt_rally2_read(const std::string& e_acute = "\xe9") {
    // Laid out to differ from the written form: two-space indents, a space before "?>", no delay
    // on udp, custom_udp attributes in another order, and fanatec with its child on one line. The
    // default "\xe9" is a single byte that is not valid UTF-8 although the declaration claims
    // UTF-8, and it must still come through unchanged.
    return {
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>",
        "<hardware_settings_config version=\"61\" deviceId=\"0x1C82\">",
        "  <cpu>",
        "    <threadStrategy parallelUpdate=\"true\" workerMapFile=\"system/workerMap8Core.xml\" />",
        "  </cpu>",
        "  <!-- what the motion rigs receive -->",
        "  <motion_platform>",
        "    <dbox enabled=\"true\" />",
        "    <udp enabled=\"false\" extradata=\"0\" ip=\"127.0.0.1\" port=\"20777\" />",
        "    <custom_udp port=\"1\" enabled=\"false\" ip=\"127.0.0.1\" delay=\"5\" filename=\"x.xml\" />",
        "    <fanatec enabled=\"true\" name=\"a &amp; b &lt; c " + e_acute + "\"><led>speed</led></fanatec>",
        "  </motion_platform>",
        "</hardware_settings_config>",
    };
}
std::vector<std::string> dirt_rally2_written(const std::string& e_acute = "\xe9",
                                             const std::string& encoding = "utf-8") {
    // Elements, comments, entities and attribute order are kept, while the layout is made uniform:
    // tab indents, the declaration in its new form, and fanatec's child on a line of its own. On
    // udp the absent delay is added after the existing attributes; on custom_udp the values change
    // in place, for example port "1" becomes "20777".
    return {
        "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>",
        "<hardware_settings_config version=\"61\" deviceId=\"0x1C82\">",
        "\t<cpu>",
        "\t\t<threadStrategy parallelUpdate=\"true\" workerMapFile=\"system/workerMap8Core.xml\" />",
        "\t</cpu>",
        "\t<!-- what the motion rigs receive -->",
        "\t<motion_platform>",
        "\t\t<dbox enabled=\"true\" />",
        "\t\t<udp enabled=\"true\" extradata=\"3\" ip=\"192.168.1.52\" port=\"20777\" delay=\"1\" />",
        "\t\t<custom_udp port=\"20777\" enabled=\"true\" ip=\"192.168.1.52\" delay=\"1\" "
        "filename=\"packet_data.xml\" />",
        "\t\t<fanatec enabled=\"true\" name=\"a &amp; b &lt; c " + e_acute + "\">",
        "\t\t\t<led>speed</led>",
        "\t\t</fanatec>",
        "\t</motion_platform>",
        "</hardware_settings_config>",
    };
}
const std::string dirt_rally2_file = crlf_lines(dirt_rally2_read());

TEST_F(HardwareSettings, DirtRally2RewritesTheDocumentWithItsValuesAndWritesTheChannelList) {
    const std::string path = settings_path("DiRT RALLY 2.0");
    put_file(path, dirt_rally2_file);
    EXPECT_EQ(configure("DiRT RALLY 2.0", path),
              "Fichier pour DiRT RALLY 2.0 modifi\u00e9 avec succ\u00e8s : " + path + "  ;)");
    // The input ends with CR LF but the written document does not, so a rewrite drops the line end
    // after the root element.
    EXPECT_EQ(bytes_of(path), crlf_lines(dirt_rally2_written(), false));
    EXPECT_EQ(bytes_of(packet_folder("DiRT RALLY 2.0") + "/packet_data.xml"), expected_packet());
}

TEST_F(HardwareSettings, DirtRally2KeepsTheFilesByteOrderMarkEncodingAndLineEnds) {
    const std::string mark = "\xEF\xBB\xBF", e_acute = "\u00e9";
    // The lines joined with `end`, none after the last.
    const auto joined = [](const std::vector<std::string>& lines, const std::string& end) {
        const std::string text = joined_lines(lines, end);
        // joined_lines also puts `end` after the last line, so that many characters are cut off
        // again: one for a line feed, two for CR LF.
        return text.substr(0, text.size() - end.size());
    };
    const struct {
        const char* what;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"UTF-8 with its mark, line feeds", mark + joined_lines(dirt_rally2_read(e_acute), "\n"),
         mark + joined(dirt_rally2_written(e_acute), "\n")},
        {"UTF-8 with its mark, CR LF", mark + crlf_lines(dirt_rally2_read(e_acute)),
         mark + joined(dirt_rally2_written(e_acute), "\r\n")},
        {"line feeds", joined_lines(dirt_rally2_read(), "\n"), joined(dirt_rally2_written(), "\n")},
        {"CR LF, the last line without", crlf_lines(dirt_rally2_read(), false), joined(dirt_rally2_written(), "\r\n")},
        {"UTF-16 LE", testing::utf16_with_mark(crlf_lines(dirt_rally2_read(e_acute))),
         testing::utf16_with_mark(joined(dirt_rally2_written(e_acute, "utf-16"), "\r\n"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = settings_path("DiRT RALLY 2.0");
        put_file(path, c.bytes);
        EXPECT_EQ(configure("DiRT RALLY 2.0", path),
                  "Fichier pour DiRT RALLY 2.0 modifi\u00e9 avec succ\u00e8s : " + path + "  ;)");
        EXPECT_EQ(bytes_of(path), c.expected);
    }
}

TEST_F(HardwareSettings, DirtRally2WithoutItsElementsFailsAndChangesNothing) {
    // The text must match the file byte for byte, with its indent and CR LF. If it does not,
    // `find` returns npos and `erase` throws, so a case that has drifted from dirt_rally2_read
    // fails instead of quietly testing an unaltered file.
    auto without = [](const std::string& text) {
        std::string bytes = dirt_rally2_file;
        bytes.erase(bytes.find(text), text.size());
        return bytes;
    };
    auto inserted_before = [](const std::string& text, const std::string& extra) {
        std::string bytes = dirt_rally2_file;
        return bytes.insert(bytes.find(text), extra);
    };
    const std::string udp = "    <udp enabled=\"false\" extradata=\"0\" ip=\"127.0.0.1\" port=\"20777\" />\r\n";
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"no custom_udp", without("    <custom_udp port=\"1\" enabled=\"false\" ip=\"127.0.0.1\" delay=\"5\" "
                                  "filename=\"x.xml\" />\r\n")},
        {"no udp", without(udp)},
        {"two motion_platform", inserted_before("  <motion_platform>", "  <motion_platform />\r\n")},
        {"another root", "<settings><motion_platform><udp /><custom_udp /></motion_platform></settings>"},
        {"not XML", "<hardware_settings_config><motion_platform>"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = settings_path("DiRT RALLY 2.0");
        put_file(path, c.bytes);
        EXPECT_EQ(configure("DiRT RALLY 2.0", path), failure);
        EXPECT_EQ(bytes_of(path), c.bytes);
        EXPECT_FALSE(exists(packet_folder("DiRT RALLY 2.0")));
    }
}

TEST_F(HardwareSettings, DirtRally2WithSeveralTelemetryElementsSaysWhichAndChangesNothing) {
    const std::string udp = "    <udp enabled=\"false\" extradata=\"0\" ip=\"127.0.0.1\" port=\"20777\" />\r\n";
    const std::string custom_udp =
        "    <custom_udp port=\"1\" enabled=\"false\" ip=\"127.0.0.1\" delay=\"5\" filename=\"x.xml\" />\r\n";
    // Inserting the line before itself makes an exact duplicate. As with `erase`, a line that is
    // not found makes `insert` throw instead of leaving the file unaltered.
    const auto inserted_before = [](const std::string& line, const std::string& extra) {
        std::string bytes = dirt_rally2_file;
        return bytes.insert(bytes.find(line), extra);
    };
    const struct {
        const char* element;
        std::string bytes;
    } cases[] = {
        {"udp", inserted_before(udp, udp)},
        {"custom_udp", inserted_before(custom_udp, custom_udp)},
        {"custom_udp",  // as telemetry tools' guides have it added
         inserted_before(udp, "    <custom_udp enabled=\"true\" ip=\"10.0.0.2\" port=\"20778\" />\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        const std::string path = settings_path("DiRT RALLY 2.0");
        put_file(path, c.bytes);
        // The whole list is compared: the failure line first, then one line naming the repeated
        // element so that the user knows what to remove.
        EXPECT_EQ(testing::configure_game("DiRT RALLY 2.0", path),
                  (std::vector<std::string>{failure, std::string("Le fichier contient plusieurs \u00e9l\u00e9ments ") +
                                                         c.element + " : n'en gardez qu'un, puis recommencez."}));
        EXPECT_EQ(bytes_of(path), c.bytes);
        EXPECT_FALSE(exists(packet_folder("DiRT RALLY 2.0")));
    }
}

// The settings file is written before the path of the channel list is worked out, and that step
// accepts only the exact settings file name. The result is therefore a failure line together with
// a file that already has the new address. Code that reacts to the failure line must not assume
// that the file is unchanged.
TEST_F(HardwareSettings, ASettingsFileUnderAnotherNameIsRewrittenButFailsWithoutChannelList) {
    const std::string path = settings_path("DiRT RALLY 2.0", "hardware_settings_config - copie.xml");
    put_file(path, dirt_rally2_file);
    EXPECT_EQ(configure("DiRT RALLY 2.0", path), failure);
    EXPECT_EQ(bytes_of(path).find("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"), 0u);
    EXPECT_NE(bytes_of(path).find("ip=\"192.168.1.52\""), std::string::npos);
    EXPECT_FALSE(exists(packet_folder("DiRT RALLY 2.0")));
}

TEST_F(HardwareSettings, TheChannelListReplacesAnOldOneAndItsFolderIsMadeWhenMissing) {
    // The settings file itself is never created in this test: create_packet_file works from its
    // path alone.
    const std::string path = folder / "a/b/DiRT 4/hardwaresettings/hardware_settings_config.xml";
    const std::string old_list = folder / "a/b/DiRT 4/motionplatform/packet_data.xml";
    const std::string old_bytes = "<custom_udp>\r\n<float channel=\"speed\" scale=\"2.0\" />\r\n</custom_udp>\r\n";
    put_file(old_list, old_bytes);
    settings::BackupSet originals(unit_of("DiRT 4"));
    create_packet_file(path, originals);
    EXPECT_EQ(bytes_of(old_list), expected_packet());
    // The backup folder must exist by now, because an old list was there to be saved. The
    // assertion stops the test before the next line would dereference an empty result.
    ASSERT_TRUE(originals.folder());
    EXPECT_EQ(bytes_of(*originals.folder() + "/packet_data.xml"), old_bytes);

    const std::string fresh = folder / "c/motionplatform/packet_data.xml";
    // Neither "c/d" nor "c/motionplatform" exists, so the target folder must be made along the
    // way. There is no old list to save this time.
    create_packet_file(folder / "c/d/hardware_settings_config.xml", originals);
    EXPECT_EQ(bytes_of(fresh), expected_packet());
    const std::string packet = expected_packet();
    EXPECT_EQ(settings::packet_data(), packet);
    // 66 channels plus the opening and closing tags make 68 lines, and therefore 67 line feeds
    // when none follows the last. The 15 characters checked next are CR LF and the 13 of the
    // closing tag.
    EXPECT_EQ(std::count(packet.begin(), packet.end(), '\n'), 67);
    EXPECT_EQ(packet.substr(packet.size() - 15), "\r\n</custom_udp>");
}

// A channel list set up for another telemetry program, as the user keeps it: its own channels and
// scales, a comment, line feeds.
const std::string users_channel_list =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<custom_udp>\n"
    "\t<!-- dashboard: speed in km/h, gear, engine speed -->\n"
    "\t<float channel=\"speed\" scale=\"3.6\" />\n"
    "\t<float channel=\"gear\" scale=\"1.0\" />\n"
    "\t<float channel=\"engine_rate\" scale=\"10.0\" />\n"
    "\t<float channel=\"max_rpm\" scale=\"10.0\" />\n"
    "</custom_udp>\n";

TEST_F(HardwareSettings, ConfigureKeepsTheUsersChannelListAndRestoreGivesBackWhatWasThere) {
    const struct {
        const char* game;
        std::string settings;
    } games[] = {
        {"DiRT 4", crlf_lines(dirt4_lines(dirt4_udp, dirt4_custom))},
        {"DiRT RALLY 2.0", dirt_rally2_file},
    };
    for (const auto& g : games) {
        for (const bool users_list : {true, false}) {
            SCOPED_TRACE(std::string(g.game) + (users_list ? ", the user's channel list" : ", no channel list"));
            // A new folder for each pass, in place of the fixture's. With a shared one, files from
            // an earlier pass could remain and hide a missing cleanup in the pass without a list.
            testing::TempFolder game_folder;
            const std::string path = game_folder / "hardwaresettings/hardware_settings_config.xml";
            const std::string list = game_folder / "motionplatform/packet_data.xml";
            put_file(path, g.settings);
            if (users_list) put_file(list, users_channel_list);

            const std::vector<std::string> entries = testing::configure_game(g.game, path, ip);
            ASSERT_EQ(entries.size(), 2u);
            // The wording follows the number of files copied: plural when both the settings and
            // the user's list existed, singular when only the settings file did.
            const std::string kept = users_list ? "Copie des fichiers" : "Copie du fichier";
            EXPECT_EQ(entries[1].rfind(kept + " avant modification conserv\u00e9e dans : ", 0), 0u) << entries[1];
            EXPECT_EQ(bytes_of(list), expected_packet());

            const auto restored = settings::restore_latest(unit_of(g.game));
            ASSERT_TRUE(restored);
            // Two files are counted even when there was no list before. The absence of the list is
            // remembered as well, and restoring it means deleting the list that the configuration
            // created, as the `exists` check shows.
            EXPECT_EQ(restored->files.size(), 2u);
            EXPECT_EQ(bytes_of(path), g.settings);
            EXPECT_EQ(exists(list), users_list);
            if (users_list) {
                EXPECT_EQ(bytes_of(list), users_channel_list);
            }
        }
    }
}

TEST(PacketPath, TheFolderBeforeTheSettingsFileBecomesMotionplatform) {
    const PacketPath dirt4 =
        create_packet_path("C:/Users/bob/Documents/My Games/DiRT 4/hardwaresettings/hardware_settings_config.xml");
    EXPECT_EQ(dirt4.file, "C:/Users/bob/Documents/My Games/DiRT 4/motionplatform/packet_data.xml");
    EXPECT_EQ(dirt4.folder, "C:/Users/bob/Documents/My Games/DiRT 4/motionplatform");
    // With a single folder in front of the file name, nothing is left before it, so the result
    // stays relative and gets no leading separator.
    const PacketPath relative = create_packet_path("x/hardware_settings_config.xml");
    EXPECT_EQ(relative.file, "motionplatform/packet_data.xml");
    EXPECT_EQ(relative.folder, "motionplatform");

    for (const char* path :
         {"C:/x/Hardware_Settings_Config.xml", "C:/x/settings.xml", "hardware_settings_config.xml", ""}) {
        SCOPED_TRACE(path);
        // In turn: the right name in other letter case, another name, the right name with no
        // folder to replace, and an empty path. The name is compared exactly, even where the file
        // system ignores case.
        EXPECT_THROW(create_packet_path(path), settings::EditError);
    }
}

// A backslash is a character of a name where "/" alone separates (Linux), and a separator where
// the system's own separator is a backslash (Windows, whose paths are typed with them).
TEST(PacketPath, BackslashesSeparateWhereTheSystemsSeparatorIsABackslash) {
    const std::string native = "C:\\Users\\bob\\My Games\\DiRT 4\\hardwaresettings\\hardware_settings_config.xml";
    const std::string mixed = "C:\\x/DiRT 4\\hardwaresettings/hardware_settings_config.xml";
    if (std::filesystem::path::preferred_separator == '\\') {
        const PacketPath from_native = create_packet_path(native);
        EXPECT_EQ(from_native.file, "C:\\Users\\bob\\My Games\\DiRT 4\\motionplatform\\packet_data.xml");
        EXPECT_EQ(from_native.folder, "C:\\Users\\bob\\My Games\\DiRT 4\\motionplatform");
        const PacketPath from_mixed = create_packet_path(mixed);
        // Only the folder name and the file name are replaced. The separators around them stay as
        // typed, so the mixed "\\" and "/" are not made uniform.
        EXPECT_EQ(from_mixed.file, "C:\\x/DiRT 4\\motionplatform/packet_data.xml");
        EXPECT_EQ(from_mixed.folder, "C:\\x/DiRT 4\\motionplatform");
    } else {
        // Without any "/" the whole text is one file name, which is not the expected settings file
        // name, so it is refused.
        EXPECT_THROW(create_packet_path(native), settings::EditError);
        EXPECT_THROW(create_packet_path("C:\\x\\hardware_settings_config.xml"), settings::EditError);
        // "DiRT 4\\hardwaresettings" is the name of one folder.
        EXPECT_EQ(create_packet_path(mixed).file, "C:\\x/motionplatform/packet_data.xml");
    }
}

}  // namespace
}  // namespace velmorane
