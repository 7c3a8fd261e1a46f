// Assetto Corsa's sender, velmorane_exp_sender.exe, run as the in-game app runs it: against the
// game's physics page published by the test under its real name at both of the game's lengths
// (580 and 712 bytes) and at Competizione's (800), its game a stand-in process that the test ends,
// its datagrams received on loopback addresses of the test's own. Then "Configurer" for Assetto
// Corsa with the program folder's own archive, and the sender it installed in the game folder.
// One program for every case: under Wine each program start is slow. One receiver at a time: Wine
// binds a receiver on a loopback address other than 127.0.0.1 to every address of the loopback
// interface, so two on port 9996 exclude each other; senders are told apart by their ports.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/system.h"
#include "core/platform/udp.h"
#include "core/sync/bytes.h"
#include "support/moved_documents_win.h"
#include "support/page_updater.h"
#include "support/program_output.h"
#include "support/program_process.h"
#include "support/published_page.h"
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

const std::string physics = "Local\\acpmf_physics";

// Beside the test's own program: the programs of the build.
std::string from_test_folder(const std::string& relative) {
    return (fs::u8path(platform::program_folder()) / fs::u8path(relative)).lexically_normal().u8string();
}

// The game: a process that runs until it is ended (with the object).
std::vector<std::string> game_command() { return {from_test_folder(VELMORANE_GAME_STAND_IN)}; }
ProgramProcess stand_in_game() { return ProgramProcess(game_command()); }

ProgramProcess start_sender(const std::vector<std::string>& args,
                            const std::string& program = from_test_folder(VELMORANE_EXP_SENDER)) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return ProgramProcess(argv);
}

ProgramProcess start_sender(const std::string& address, const ProgramProcess& game) {
    return start_sender({address, std::to_string(game.id())});
}

bool says(const ProgramProcess& sender, const std::string& line) {
    return testing::wait_for_error_line(sender, line, 15s);
}

float value(const std::string& datagram, std::size_t index) { return get_f32(testing::bytes(datagram) + 4 * index); }

// How long `program` takes to end, up to `limit`; none when it runs on.
std::optional<std::chrono::milliseconds> time_to_end(ProgramProcess& program, std::chrono::milliseconds limit) {
    const auto from = std::chrono::steady_clock::now();
    if (!program.wait(limit)) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from);
}

TEST(AssettoCorsaSender, WaitsForThePageThenSendsItAsFarAsItGoesAndEndsWithTheGame) {
    std::optional<PublishedPage> page;  // outlives the sender, which holds it open
    std::optional<ProgramProcess> game(std::in_place, game_command());
    platform::UdpReceiver simulator("127.0.0.81", 9996);
    ProgramProcess sender = start_sender("127.0.0.81", *game);
    ASSERT_TRUE(says(sender, "lamp: yellow")) << output_of(sender);

    // Nothing while the game has no page, nor while its page holds no packet id.
    EXPECT_TRUE(testing::receive_for(simulator, 1500ms).empty());
    page.emplace(physics, 580);
    put_f32(page->at(28), 88.5f);    // speedKmh
    put_f32(page->at(72), 3600.0f);  // wheelLoadFL
    put_f32(page->at(208), 1.25f);   // heading
    put_f32(page->at(212), -0.5f);   // pitch
    put_f32(page->at(216), 0.125f);  // roll
    put_f32(page->at(576), 42.0f);   // localVelocityZ: the page's last value
    EXPECT_TRUE(testing::receive_for(simulator, 1500ms).empty());

    testing::PageUpdater updater;
    updater.run([&](std::int32_t n) { put_i32(page->at(0), n); });
    ASSERT_TRUE(says(sender, "lamp: green")) << output_of(sender);
    const auto datagrams = testing::receive_for(simulator, 500ms);
    updater.stop();
    ASSERT_GT(datagrams.size(), 20u);
    for (const auto& d : datagrams) {
        ASSERT_EQ(d.size(), 772u);
        EXPECT_GT(value(d, 81), 0.0f);  // packetId
        EXPECT_EQ(value(d, 103), 88.5f);
        EXPECT_EQ(value(d, 181), 10.0f);  // scaled
        EXPECT_EQ(value(d, 65), 1.25f);
        EXPECT_EQ(value(d, 88), -0.5f);
        EXPECT_EQ(value(d, 93), 0.125f);
        EXPECT_EQ(value(d, 75), 42.0f);
        EXPECT_EQ(value(d, 0), 0.0f);    // P2PActivation, past the page's end
        EXPECT_EQ(value(d, 157), 0.0f);  // tyreTemp1
    }

    // The game ends: so does the sender, within a second.
    game.reset();
    const auto ended_in = time_to_end(sender, 5s);
    ASSERT_TRUE(ended_in) << output_of(sender);
    EXPECT_LT(ended_in->count(), 1000);
    EXPECT_EQ(sender.wait(0ms), 0);
    EXPECT_EQ(sender.err_lines().back(), "lamp: red");
}

TEST(AssettoCorsaSender, ReadsEveryLengthUpToCompetizionesAndEndsWhenTold) {
    struct Case {
        std::size_t page_size;
        float water_temp;  // waterTemp: datagram index 176, page offset 712
        float disc_life;   // discLifeRR: index 44, page offset 768, scaled
    };
    for (const Case c : {Case{712, 0.0f, 0.0f}, Case{800, 90.0f, 2.0f}}) {
        SCOPED_TRACE(c.page_size);
        PublishedPage page(physics, c.page_size);
        put_f32(page.at(708), 55.5f);  // tyreTemp4: the last value of the longer Assetto Corsa page
        if (c.page_size > 712) {
            put_f32(page.at(712), 90.0f);
            put_f32(page.at(768), 720.0f);
            put_i32(page.at(772), 1);  // ignitionOn: Competizione's, not sent
        }
        put_i32(page.at(0), 5);
        ProgramProcess game = stand_in_game();
        platform::UdpReceiver simulator("127.0.0.82", 9996);
        ProgramProcess sender = start_sender("127.0.0.82", game);
        ASSERT_TRUE(says(sender, "lamp: green")) << output_of(sender);
        const auto datagrams = testing::receive_for(simulator, 300ms);
        ASSERT_GT(datagrams.size(), 10u);
        for (const auto& d : datagrams) {
            ASSERT_EQ(d.size(), 772u);
            EXPECT_EQ(value(d, 81), 5.0f);
            EXPECT_EQ(value(d, 160), 55.5f);
            EXPECT_EQ(value(d, 176), c.water_temp);
            EXPECT_EQ(value(d, 44), c.disc_life);
        }
        // Ctrl+C, as a console gives it.
        ASSERT_TRUE(sender.request_end());
        EXPECT_EQ(sender.wait(5s), 0) << output_of(sender);
    }
}

// The source ports of `datagrams`, in the order they came.
std::vector<std::uint16_t> ports_of(const std::vector<platform::ReceivedDatagram>& datagrams) {
    std::vector<std::uint16_t> ports;
    for (const auto& d : datagrams)
        if (ports.empty() || ports.back() != d.sender_port) ports.push_back(d.sender_port);
    return ports;
}

std::vector<platform::ReceivedDatagram> received_for(platform::UdpReceiver& receiver,
                                                     std::chrono::milliseconds duration) {
    std::vector<platform::ReceivedDatagram> out;
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end)
        if (auto d = receiver.receive(20ms)) out.push_back(std::move(*d));
    return out;
}

TEST(AssettoCorsaSender, ANewStartEndsTheRunningOne) {
    PublishedPage page(physics, 712);
    put_i32(page.at(0), 1);
    ProgramProcess game = stand_in_game();
    platform::UdpReceiver simulator("127.0.0.83", 9996);
    ProgramProcess first = start_sender("127.0.0.83", game);
    ASSERT_TRUE(says(first, "lamp: green")) << output_of(first);
    const auto from_first = ports_of(received_for(simulator, 200ms));
    ASSERT_EQ(from_first.size(), 1u);

    ProgramProcess second = start_sender("127.0.0.83", game);
    EXPECT_EQ(first.wait(10s), 0) << output_of(first);
    ASSERT_TRUE(says(second, "lamp: green")) << output_of(second);
    received_for(simulator, 100ms);  // what the first sent before it ended
    const auto from_second = ports_of(received_for(simulator, 500ms));
    ASSERT_EQ(from_second.size(), 1u);
    EXPECT_NE(from_second[0], from_first[0]);
    EXPECT_FALSE(second.wait(0ms));
}

TEST(AssettoCorsaSender, ABadAddressOrGameIsAUsageErrorThatSendsNothingAndEndsNothing) {
    PublishedPage page(physics, 712);
    put_i32(page.at(0), 1);
    ProgramProcess game = stand_in_game();
    std::string gone;
    {
        ProgramProcess ended = stand_in_game();
        gone = std::to_string(ended.id());
    }  // ended with the object
    platform::UdpReceiver simulator("127.0.0.85", 9996);
    ProgramProcess running = start_sender("127.0.0.85", game);
    ASSERT_TRUE(says(running, "lamp: green")) << output_of(running);
    const auto from_running = ports_of(received_for(simulator, 200ms));
    ASSERT_EQ(from_running.size(), 1u);

    const std::string pid = std::to_string(game.id());
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"127.0.0.85"},
        {"127.0.0.85", pid, "more"},
        {"192.168.1", pid},  // Windows' own parser reads it as 192.168.0.1
        {"127.0.0.2", pid},  // not a simulator's
        {"127.0.0.256", pid},
        {"127.0.0.85", "0"},
        {"127.0.0.85", "-" + pid},
        {"127.0.0.85", "0x10"},
        {"127.0.0.85", "99999999999"},
        {"127.0.0.85", gone},  // a process that has ended
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args) shown += " '" + a + "'";
        SCOPED_TRACE(shown);
        ProgramProcess sender = start_sender(args);
        EXPECT_EQ(sender.wait(10s), 2) << output_of(sender);
        ASSERT_FALSE(sender.err_lines().empty());
        EXPECT_EQ(sender.err_lines().front().rfind("velmorane_exp_sender: ", 0), 0u) << output_of(sender);
    }
    // Only the running sender sent meanwhile, and it runs on.
    EXPECT_EQ(ports_of(received_for(simulator, 300ms)), from_running);
    EXPECT_FALSE(running.wait(0ms));
}

// "Configurer" for Assetto Corsa as velmorane-cli.exe runs it, with the archive of the program
// folder (the build's tools/Velmorane_exp.zip), in a game folder and a Documents folder of the
// test's own; then the sender it installed, started as the app starts it.
TEST(AssettoCorsaApp, ConfigurerInstallsItFromTheProgramFolderAndItsSenderSends) {
    testing::StateFolderForTest state;
    testing::TempFolder folder;
    const fs::path game_folder = folder.path() / "Steam" / "steamapps" / "common" / "assettocorsa";
    const fs::path documents = folder.path() / "Documents";
    testing::put_file((game_folder / "cfg" / "python.ini").u8string(), "[ALL]\r\nENABLE=1\r\n");
    fs::create_directories(documents / "Assetto Corsa" / "cfg");
    testing::put_file((game_folder / "AssettoCorsa.exe").u8string(), "MZ");
    {
        const testing::MovedDocuments moved(documents.wstring());
        ASSERT_TRUE(moved.set());
        ProgramProcess configure({from_test_folder(VELMORANE_CLI_FROM_TESTS), "configure", "Assetto Corsa",
                                  (game_folder / "AssettoCorsa.exe").u8string(), "127.0.0.87"});
        ASSERT_EQ(configure.wait(20s), 0) << output_of(configure);
    }

    const fs::path app = game_folder / "apps" / "python" / "Velmorane_exp";
    for (const fs::path& file :
         {app / "Velmorane_exp.py", app / "logo_w.png", app / "dll64" / "velmorane_exp_sender.exe",
          game_folder / "content" / "gui" / "icons" / "Velmorane expert_ON.PNG",
          game_folder / "content" / "gui" / "icons" / "Velmorane expert_OFF.PNG"})
        EXPECT_GT(fs::file_size(file), 0u) << file.u8string();
    EXPECT_TRUE(fs::is_directory(app / "dll"));
    EXPECT_EQ(testing::bytes_of((app / "device.ini").u8string()), "[SIMU]\r\nip_simu = 127.0.0.87\r\n");
    EXPECT_EQ(testing::bytes_of((documents / "Assetto Corsa" / "cfg" / "python.ini").u8string()),
              "\r\n\r\n[VELMORANE_EXP]\r\nACTIVE=1");

    PublishedPage page(physics, 580);
    put_f32(page.at(212), 0.75f);  // pitch
    put_i32(page.at(0), 3);
    std::optional<ProgramProcess> game(std::in_place, game_command());
    platform::UdpReceiver simulator("127.0.0.87", 9996);
    ProgramProcess sender = start_sender({"127.0.0.87", std::to_string(game->id())},
                                         (app / "dll64" / "velmorane_exp_sender.exe").u8string());
    ASSERT_TRUE(says(sender, "lamp: green")) << output_of(sender);
    const auto datagrams = testing::receive_for(simulator, 300ms);
    ASSERT_FALSE(datagrams.empty());
    EXPECT_EQ(datagrams.front().size(), 772u);
    EXPECT_EQ(value(datagrams.front(), 88), 0.75f);
    game.reset();
    EXPECT_EQ(sender.wait(5s), 0) << output_of(sender);
}

}  // namespace
}  // namespace velmorane::sync
