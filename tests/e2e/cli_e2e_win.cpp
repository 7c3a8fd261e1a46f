// velmorane-cli.exe as a Windows program: started with CreateProcessW, its output read through
// pipes. "configure" and "restore" on copies of DiRT settings files in a folder of the test's
// own; "sync" against the game's page published by the test under the game's real name, the
// datagrams received on a loopback address of the test's own, the session ended with Ctrl+C
// as a console gives it. One program for every case: under Wine each program start is slow.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/console.h"
#include "core/games/acc/acc.h"
#include "core/games/hardware_settings/hardware_settings.h"
#include "core/games/raceroom/raceroom.h"
#include "core/games/rfactor2/rfactor2.h"
#include "core/platform/system.h"
#include "core/platform/udp.h"
#include "core/sync/bytes.h"
#include "support/page_updater.h"
#include "support/program_output.h"
#include "support/program_process.h"
#include "support/published_page.h"
#include "support/rf2_install.h"
#include "support/settings_support.h"
#include "support/state_folder.h"
#include "support/sync_test_support.h"
#include "support/temp_folder.h"

namespace velmorane::sync {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::output_of;
using testing::ProgramProcess;
using testing::PublishedPage;
using testing::wait_for_line;

const std::string acc = "Assetto Corsa Competizione";
const std::string r3e = "RaceRoom Racing Experience";
const std::string acc_page = "Local\\acpmf_physics";
const std::string r3e_page = "Local\\$R3E";

// Beside the tests' own program: the program folder's velmorane-cli.exe, and the data copied
// for the tests.
fs::path from_test_folder(const std::string& relative) {
    return (fs::u8path(platform::program_folder()) / fs::u8path(relative)).lexically_normal();
}
std::string cli_path() { return from_test_folder(VELMORANE_CLI_FROM_TESTS).u8string(); }

ProgramProcess cli(std::vector<std::string> args) {
    args.insert(args.begin(), cli_path());
    return ProgramProcess(args);
}

// The program's exit code once it has ended, within 10 s; -1 when it runs on.
int run_to_end(ProgramProcess& program) { return program.wait(10s).value_or(-1); }

// Standard output also carries the diagnostics; the console lines are the others.
std::vector<std::string> console_lines(const ProgramProcess& program) {
    static const std::set<std::string> diagnostics{
        "INIT ACC FUNC", "SYNC ACC",      "Waiting For Assetto Corsa Competizione...",
        "stop sync acc", "SYNC R3e",      "UserWarning : Waiting For r3e...",
        "stop sync r3e", "INIT RF2 FUNC", "stop sync rfactor2",
    };
    std::vector<std::string> out;
    for (auto& line : program.out_lines())
        if (!diagnostics.count(line) && line.rfind("Synchronisation interrupted: ", 0) != 0) out.push_back(line);
    return out;
}

std::vector<std::string> session_lines(const std::string& game, const std::vector<std::string>& after_start) {
    std::vector<std::string> lines{
        "Pour " + game + ", appuyez sur le bouton \"Synchroniser\".",
        "Le Configurateur Velmorane doit rester en synchronisation tout au long de votre session",
        "pour que votre simulateur Velmorane fonctionne.",
        "Bonne route :)",
        spacer,
        "Synchronisation en cours..."};
    lines.insert(lines.end(), after_start.begin(), after_start.end());
    lines.push_back("Synchronisation STOPPEE!");
    lines.push_back(spacer);
    return lines;
}

// --- configure and restore ----------------------------------------------------------------------

// A file of the tests' data: data/dirt4/hardware_settings_config.xml is the DiRT 4 settings file
// as the game saves it (CR LF, tabs), with its two output elements on lines 54 and 55.
std::string data_file(const std::string& name) {
    return testing::bytes_of(from_test_folder("data/" + name).u8string());
}
std::string dirt4_file() { return data_file("dirt4/hardware_settings_config.xml"); }

// `bytes` with `line` (a whole line) replaced by `by`; fails the test when `line` is not there
// exactly once.
std::string with_line_replaced(std::string bytes, const std::string& line, const std::string& by) {
    const std::string whole = "\r\n" + line + "\r\n";
    const auto at = bytes.find(whole);
    EXPECT_NE(at, std::string::npos) << line;
    EXPECT_EQ(bytes.find(whole, at + 1), std::string::npos) << line;
    if (at == std::string::npos) return bytes;
    return bytes.replace(at, whole.size(), "\r\n" + by + "\r\n");
}

TEST(WindowsCli, ConfigureDirt4EditsItsTwoLinesKeepsACopyAndRestorePutsTheOriginalBack) {
    testing::StateFolderForTest state;  // C:\Configurateur Velmorane, moved aside meanwhile
    testing::TempFolder folder;
    // A path as Windows gives it: backslashes, spaces, and the user's name as it is written.
    const fs::path game_folder = folder.path() / fs::u8path("Zo\u00e9") / "Documents" / "My Games" / "DiRT 4";
    const fs::path settings_file = game_folder / "hardwaresettings" / "hardware_settings_config.xml";
    const std::string original = dirt4_file();
    ASSERT_GT(original.size(), 2000u);
    const std::string file = settings_file.u8string();
    testing::put_file(file, original);
    ASSERT_NE(file.find('\\'), std::string::npos) << file;

    {
        ProgramProcess nothing_kept = cli({"restore", "DiRT 4"});
        EXPECT_EQ(run_to_end(nothing_kept), 1);
        EXPECT_EQ(nothing_kept.err_lines(), std::vector<std::string>{"velmorane-cli: no copy kept for DiRT 4"});
    }

    ProgramProcess configure = cli({"configure", "DiRT 4", file, "127.0.0.61"});
    ASSERT_EQ(run_to_end(configure), 0) << output_of(configure);

    // Every byte kept but those two lines, which now send to the address.
    std::string expected = with_line_replaced(
        original, "\t\t<udp enabled=\"false\" extradata=\"0\" ip=\"127.0.0.1\" port=\"20777\" delay=\"1\" />",
        "\t\t<udp enabled=\"true\" extradata=\"3\" ip=\"127.0.0.61\" port=\"20777\" delay=\"1\" />");
    expected = with_line_replaced(
        expected,
        "\t\t<custom_udp enabled=\"false\" filename=\"packet_data.xml\" ip=\"127.0.0.1\" port=\"20777\" delay=\"1\" />",
        "\t\t<custom_udp enabled=\"true\" filename=\"packet_data.xml\" ip=\"127.0.0.61\" port=\"20777\" delay=\"1\" "
        "/>");
    EXPECT_EQ(testing::bytes_of(file), expected);
    // The channel list of the custom output, in the game's "motionplatform" folder.
    const std::string packet = testing::bytes_of((game_folder / "motionplatform" / "packet_data.xml").u8string());
    EXPECT_EQ(packet, settings::packet_data());
    EXPECT_EQ(packet.rfind("<custom_udp>\r\n", 0), 0u);

    // The result line, then where the original went: a set of the game's copies in the state
    // folder, the copy beside the record of its path.
    const auto lines = configure.out_lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Fichier pour Dirt 4 modifi\u00e9 avec succ\u00e8s : " + file + "  ;)");
    const std::string kept = "Copie du fichier avant modification conserv\u00e9e dans : ";
    ASSERT_EQ(lines.back().rfind(kept, 0), 0u) << lines.back();
    const fs::path set = fs::u8path(lines.back().substr(kept.size()));
    EXPECT_EQ(set.parent_path(), fs::u8path(state.folder()) / "backups" / "dirt4");
    EXPECT_EQ(testing::bytes_of((set / "hardware_settings_config.xml").u8string()), original);
    EXPECT_EQ(testing::bytes_of((set / "hardware_settings_config.xml.path").u8string()), file);

    // The channel list, which the game did not have, noted as absent: "restore" removes it.
    const std::string packet_file = (game_folder / "motionplatform" / "packet_data.xml").u8string();
    EXPECT_EQ(testing::bytes_of((set / "packet_data.xml.absent").u8string()), packet_file);
    ProgramProcess list = cli({"restore", "DiRT 4", "--list"});
    EXPECT_EQ(run_to_end(list), 0);
    EXPECT_EQ(list.out_lines(), (std::vector<std::string>{set.filename().u8string() + "  " + file,
                                                          set.filename().u8string() + "  " + packet_file +
                                                              "  (did not exist: restore removes it)"}));

    ProgramProcess restore = cli({"restore", "DiRT 4"});
    EXPECT_EQ(run_to_end(restore), 0);
    EXPECT_EQ(
        restore.out_lines(),
        (std::vector<std::string>{"Restored " + file + " from " + set.u8string(),
                                  "Removed " + packet_file + ", which did not exist before (" + set.u8string() + ")"}));
    EXPECT_EQ(testing::bytes_of(file), original);
    EXPECT_FALSE(fs::exists(fs::u8path(packet_file)));
}

TEST(WindowsCli, ConfigureDirtRally2KeepsItsFormAndTheUsersChannelListAndRestoreGivesBothBack) {
    testing::StateFolderForTest state;
    testing::TempFolder folder;
    const fs::path game_folder = folder.path() / "Documents" / "My Games" / "DiRT RALLY 2.0";
    const std::string file = (game_folder / "hardwaresettings" / "hardware_settings_config.xml").u8string();
    const std::string packet_file = (game_folder / "motionplatform" / "packet_data.xml").u8string();
    // Saved with a UTF-8 mark and line feeds; a channel list set up for another program.
    const std::string original = data_file("dirt_rally2_lf/hardware_settings_config.xml");
    const std::string users_list = data_file("dirt_channel_list/packet_data.xml");
    ASSERT_EQ(original.rfind("\xEF\xBB\xBF<?xml", 0), 0u);
    testing::put_file(file, original);
    testing::put_file(packet_file, users_list);

    ProgramProcess configure = cli({"configure", "DiRT RALLY 2.0", file, "127.0.0.61"});
    ASSERT_EQ(run_to_end(configure), 0) << output_of(configure);
    const std::string written = testing::bytes_of(file);
    const std::string declaration = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    EXPECT_EQ(written.rfind(declaration + "<hardware_settings_config ", 0), 0u) << written;
    EXPECT_EQ(written.find('\r'), std::string::npos);
    const std::string udp = "<udp enabled=\"true\" extradata=\"3\" ip=\"127.0.0.61\" port=\"20777\" delay=\"1\" />";
    EXPECT_NE(written.find("\n\t\t" + udp + "\n"), std::string::npos) << written;
    EXPECT_EQ(testing::bytes_of(packet_file), settings::packet_data());
    const auto lines = configure.out_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("Copie des fichiers avant modification conserv\u00e9e dans : ", 0), 0u)
        << lines.back();

    ProgramProcess restore = cli({"restore", "DiRT RALLY 2.0"});
    EXPECT_EQ(run_to_end(restore), 0);
    EXPECT_EQ(restore.out_lines().size(), 2u) << output_of(restore);
    EXPECT_EQ(testing::bytes_of(file), original);
    EXPECT_EQ(testing::bytes_of(packet_file), users_list);
}

// --- sync ---------------------------------------------------------------------------------------

// The game: its page under its real name, rewritten from a thread of its own as a running game
// does.
class Game {
public:
    Game(const std::string& name, std::size_t size) : page_(name, size) {}
    ~Game() { stop_updates(); }
    std::byte* at(std::size_t offset) { return page_.at(offset); }

    // Calls `update` with a counter every 3 ms.
    void run(std::function<void(std::int32_t)> update) { updater_.run(std::move(update)); }
    void stop_updates() { updater_.stop(); }

private:
    PublishedPage page_;
    testing::PageUpdater updater_;  // stopped before the page goes
};

TEST(WindowsCli, SyncAccWaitsForThePageForwardsItAndStopsOnCtrlC) {
    platform::UdpReceiver simulator("127.0.0.62", 9996);
    ProgramProcess sync = cli({"sync", acc, "127.0.0.62"});
    ASSERT_TRUE(wait_for_line(sync, "En attente d'Assetto Corsa Competizione...", 1, 15s));

    Game game(acc_page, acc_page_size);
    game.run([&](std::int32_t n) {
        put_f32(game.at(28), 120.5f);   // speed
        put_i32(game.at(16), 4);        // gear
        put_f32(game.at(72), 3600.0f);  // wheelLoadFL
        put_i32(game.at(0), n);         // packetId, last: the page is complete
    });
    ASSERT_TRUE(wait_for_line(sync, "Synchronisation avec Assetto Corsa Competizione REPRISE!"));
    const auto datagrams = testing::receive_for(simulator, 500ms);
    ASSERT_TRUE(sync.request_end());
    ASSERT_EQ(sync.wait(10s), 0);

    ASSERT_GT(datagrams.size(), 20u);
    float last_packet = 0;
    for (const auto& d : datagrams) {
        ASSERT_EQ(d.size(), 772u);
        EXPECT_EQ(get_f32(testing::bytes(d) + 4 * 103), 120.5f);  // speed
        EXPECT_EQ(get_f32(testing::bytes(d) + 4 * 64), 4.0f);     // gear
        EXPECT_EQ(get_f32(testing::bytes(d) + 4 * 181), 10.0f);   // wheelLoadFL, scaled
        const float packet = get_f32(testing::bytes(d) + 4 * 81);
        EXPECT_GE(packet, last_packet);
        last_packet = packet;
    }
    EXPECT_GT(last_packet, get_f32(testing::bytes(datagrams.front()) + 4 * 81));  // fresh samples

    EXPECT_EQ(console_lines(sync), session_lines(acc, {"En attente d'Assetto Corsa Competizione...",
                                                       "Synchronisation avec Assetto Corsa Competizione REPRISE!"}));
    EXPECT_EQ(sync.err_lines(), (std::vector<std::string>{"lamp: yellow", "lamp: green", "lamp: red"}));
}

TEST(WindowsCli, SyncRaceRoomForwardsTheCurrentPageAndStopsOnCtrlC) {
    // The game as it publishes today: interface 3.5, a page of 43,996 bytes.
    PublishedPage page(r3e_page, r3e_page_size_3x);
    put_i32(page.at(20), 1);        // GamePaused
    put_f64(page.at(56), -215.75);  // Player.PositionX
    put_f32(page.at(1392), 55.5f);  // CarSpeed
    put_i32(page.at(1408), -1);     // Gear: reverse
    put_i32(page.at(1528), 720);    // SteerLockDegrees
    put_i32(page.at(4), 5);
    put_i32(page.at(0), 3);
    platform::UdpReceiver simulator("127.0.0.63", 17035);
    ProgramProcess sync = cli({"sync", r3e, "127.0.0.63"});
    ASSERT_TRUE(wait_for_line(sync, "Synchronisation avec RaceRoom Racing Experience REUSSIE!", 1, 15s));
    const auto datagrams = testing::receive_for(simulator, 300ms);
    ASSERT_TRUE(sync.request_end());
    ASSERT_EQ(sync.wait(10s), 0);

    ASSERT_GT(datagrams.size(), 10u);
    for (const auto& d : datagrams) {
        ASSERT_EQ(d.size(), 364u);
        EXPECT_EQ(get_u32(testing::bytes(d)), 3u);                // VersionMajor
        EXPECT_EQ(get_u32(testing::bytes(d) + 4), 5u);            // VersionMinor
        EXPECT_EQ(get_u32(testing::bytes(d) + 8), 1u);            // GamePaused
        EXPECT_EQ(get_f32(testing::bytes(d) + 40), 720.0f);       // SteerLockDegrees, as a float
        EXPECT_EQ(get_u32(testing::bytes(d) + 44), 0xFFFFFFFFu);  // Gear
        EXPECT_EQ(get_f32(testing::bytes(d) + 96), 55.5f);        // CarSpeed
        EXPECT_EQ(get_f64(testing::bytes(d) + 100), -215.75);     // Player.PositionX
    }
    EXPECT_EQ(console_lines(sync), session_lines(r3e, {"Synchronisation avec RaceRoom Racing Experience REUSSIE!"}));
    EXPECT_EQ(sync.err_lines(), (std::vector<std::string>{"lamp: green", "lamp: red"}));
}

// --- rFactor 2 with our plug-in ------------------------------------------------------------------

const std::string rf2 = "rFactor2";

// Our plug-in as the program folder carries it, and the stand-in game that loads it
// (rf2_plugin_game.c), beside the tests.
std::string shipped_plugin() {
    return from_test_folder((fs::u8path(VELMORANE_CLI_FROM_TESTS).parent_path() / "tools" / rf2_plugin).u8string())
        .u8string();
}
ProgramProcess game_with_plugin(const std::string& plugin) {
    return ProgramProcess({from_test_folder("rf2_plugin_game.exe").u8string(), "run", plugin});
}

TEST(WindowsCli, ConfigureRFactor2InstallsOurPluginWhichTheGameLoadsAndSyncReads) {
    testing::StateFolderForTest state;
    testing::Rf2Install game;
    testing::put_file(game.settings(), testing::plugin_settings());
    ProgramProcess configure = cli({"configure", rf2, game.exe(), "127.0.0.66"});
    ASSERT_EQ(run_to_end(configure), 0) << output_of(configure);
    EXPECT_EQ(testing::bytes_of(game.dll()), testing::bytes_of(shipped_plugin()));
    EXPECT_TRUE(is_our_plugin(game.dll()));
    EXPECT_NE(testing::bytes_of(game.settings()).find("\" Enabled\": 1,"), std::string::npos);

    // The game loads the plug-in from its Plugins folder. No process goes by the game's name:
    // the plug-in's buffers alone make the game count as running.
    ProgramProcess running = game_with_plugin(game.dll());
    ASSERT_TRUE(wait_for_line(running, "ready", 1, 15s)) << output_of(running);
    ProgramProcess sync = cli({"sync", rf2, "127.0.0.66"});
    ASSERT_TRUE(wait_for_line(sync, "Synchronisation avec rFactor2 REUSSIE!", 1, 15s)) << output_of(sync);
    ASSERT_TRUE(sync.request_end());
    ASSERT_EQ(sync.wait(10s), 0);
    ASSERT_TRUE(running.request_end());
    EXPECT_EQ(running.wait(10s), 0) << output_of(running);

    const auto lines = console_lines(sync);
    const std::vector<std::string> last(lines.end() - std::min<std::size_t>(lines.size(), 4), lines.end());
    EXPECT_EQ(last, (std::vector<std::string>{"Synchronisation en cours...", "Synchronisation avec rFactor2 REUSSIE!",
                                              "Synchronisation STOPPEE!", spacer}));
    EXPECT_EQ(sync.err_lines(), (std::vector<std::string>{"lamp: green", "lamp: red"}));
}

// What a session reads of our plug-in's buffers: the player's car, which the game hands over
// last, while another car stands first in the telemetry buffer, at the player's index in the
// scoring. The session sends from a port of the system's choosing: under Wine, which binds
// sockets in its server, no receiver can share the port that velmorane-cli holds on every
// address.
TEST(WindowsRFactor2, ASessionSendsThePlayersCarFromOurPluginsBuffers) {
    ProgramProcess running = game_with_plugin(shipped_plugin());
    ASSERT_TRUE(wait_for_line(running, "ready", 1, 15s)) << output_of(running);
    platform::UdpReceiver simulator("127.0.0.67", 12617);
    testing::FakeHost host;
    Session session(host, std::make_shared<Rf2Bridge>(Rf2Source{{}, ProcessView{}, 0}));
    session.sync_mgr("127.0.0.67");
    const auto datagrams = testing::receive(simulator, 3);
    session.sync_mgr("127.0.0.67");
    ASSERT_TRUE(running.request_end());
    EXPECT_EQ(running.wait(10s), 0) << output_of(running);

    // Phase, pitch, roll, yaw; acceleration z, x, y; velocity x, y, z.
    const float player[] = {5, -0.0f, 0, 0.5f, 3.25f, 0.75f, -9.5f, 0, 0, -30};
    ASSERT_EQ(datagrams.size(), 3u);
    for (const auto& d : datagrams) {
        ASSERT_EQ(d.size(), 40u);
        for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(get_f32(testing::bytes(d) + 4 * i), player[i]) << i;
    }
    EXPECT_EQ(testing::count(host, "Synchronisation avec rFactor2 REUSSIE!"), 1u);
}

TEST(WindowsCli, ASessionThatFailsEndsTheCommandWithExitCodeOne) {
    struct Case {
        const char* what;
        const char* address;
        bool event_under_page_name;
    };
    for (const Case& c : {
             // Another kind of object holds the page's name: the page cannot be opened.
             Case{"an event named like the page", "127.0.0.64", true},
             // The panel judges the last part alone; the sender reads the whole address, and
             // sends nothing.
             Case{"an address that is no IPv4 address", "300.1.2.3", false},
         }) {
        SCOPED_TRACE(c.what);
        std::optional<testing::EventUnderName> event;
        if (c.event_under_page_name) event.emplace(acc_page);
        platform::UdpReceiver simulator("127.0.0.64", 9996);
        ProgramProcess sync = cli({"sync", acc, c.address});
        EXPECT_EQ(sync.wait(10s), 1);
        EXPECT_EQ(console_lines(sync), session_lines(acc, {"Synchronisation INTERROMPUE!"}));
        EXPECT_EQ(sync.err_lines(), (std::vector<std::string>{"lamp: red", "lamp: red"}));  // the worker's, the stop's
        const auto out = sync.out_lines();
        EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](const std::string& line) {
            return line.rfind("Synchronisation interrupted: ", 0) == 0;
        }));
        EXPECT_FALSE(simulator.receive(50ms));
    }
}

TEST(WindowsCli, UsageErrorsExitWithTwoAndTouchNothing) {
    testing::TempFolder folder;
    const std::string file = folder / "hardware_settings_config.xml";
    testing::put_file(file, dirt4_file());
    const struct {
        std::vector<std::string> args;
        std::string message;  // standard error
    } cases[] = {
        {{"sync", "Assetto Corsa Competition", "127.0.0.65"},
         "velmorane-cli: unknown game 'Assetto Corsa Competition'"},
        {{"sync", acc, "127.0.0.300"}, "velmorane-cli: '127.0.0.300' is not a valid simulator address"},
        {{"configure", "DiRT 4", file, "127.0.0.x"}, "velmorane-cli: '127.0.0.x' is not a valid simulator address"},
        {{"restore", "DiRT 5"}, "velmorane-cli: unknown game 'DiRT 5'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args.back());
        ProgramProcess program = cli(c.args);
        EXPECT_EQ(run_to_end(program), 2);
        EXPECT_EQ(program.err_lines(), std::vector<std::string>{c.message});
    }
    EXPECT_EQ(testing::bytes_of(file), dirt4_file());
}

}  // namespace
}  // namespace velmorane::sync
