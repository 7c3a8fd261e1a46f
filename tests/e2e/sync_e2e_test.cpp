// velmorane-cli sync and listen as programs: the test publishes the game's page under its real
// name, receives the datagrams on a loopback address of its own, and reads the console lines
// (standard output) and the lamp (standard error). rFactor 2 is configured first, and its game
// is a stand-in program named like it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "core/console.h"
#include "core/games/acc/acc.h"
#include "core/games/iracing/iracing.h"
#include "core/games/raceroom/raceroom.h"
#include "core/json_text.h"
#include "core/platform/shared_memory.h"
#include "core/platform/udp.h"
#include "core/sync/bytes.h"
#include "support/built_paths.h"
#include "support/child_process.h"
#include "support/f1_standin.h"
#include "support/iracing_standin.h"
#include "support/network_namespace.h"
#include "support/page_updater.h"
#include "support/program_output.h"
#include "support/rf2_install.h"
#include "support/steam_home.h"
#include "support/temp_folder.h"

namespace velmorane::sync {
namespace {

using namespace std::chrono_literals;
using platform::SharedMemory;
using testing::ChildProcess;
using testing::wait_for_line;

// The command takes a game by its exact name, capitals included: the refusal test further down
// expects "assetto corsa competizione" to be an unknown game. The same strings go into the
// expected greeting, so one spelling serves both the arguments and the comparison.
const std::string acc = "Assetto Corsa Competizione";
const std::string r3e = "RaceRoom Racing Experience";

// Standard output also carries the diagnostics; the console lines are the others.
std::vector<std::string> console_lines(const ChildProcess& cli) {
    // These are matched as whole lines. A diagnostic with a variable tail (an error text, a game
    // name) can't be listed here and is matched by its beginning in the loop below. A new
    // diagnostic the command prints has to be added in one of the two places, or it turns up among
    // the console lines and breaks the exact comparisons in the tests.
    static const std::set<std::string> diagnostics{
        "INIT ACC FUNC",
        "SYNC ACC",
        "Waiting For Assetto Corsa Competizione...",
        "stop sync acc",
        "INIT ACEVO FUNC",
        "SYNC ACEVO",
        "Waiting For Assetto Corsa EVO...",
        "stop sync acevo",
        "INIT ACR FUNC",
        "SYNC ACR",
        "Waiting For Assetto Corsa Rally...",
        "stop sync acr",
        "SYNC R3e",
        "UserWarning : Waiting For r3e...",
        "stop sync r3e",
        "INIT IR FUNC",
        "SYNC IR",
        "stop sync ir",
        "Attribute Error : Waiting For iRacing...",
        "Type Error : Waiting For iRacing...",
        "INIT RF2 FUNC",
        "stop sync rfactor2",
        "INIT LMU FUNC",
        "stop sync lmu",
    };
    std::vector<std::string> out;
    // rfind(prefix, 0) == 0 is a "starts with" test: the search may match at position 0 and
    // nowhere else. What passes keeps its order and its repeats, so a second waiting line in a
    // session stays visible to the tests.
    for (auto& line : cli.out_lines())
        if (!diagnostics.count(line) && line.rfind("Synchronisation interrupted: ", 0) != 0 &&
            line.rfind("Game started: ", 0) != 0 && line.rfind("Game ended: ", 0) != 0 &&
            line.rfind("Send refused, trying again: ", 0) != 0)
            out.push_back(line);
    return out;
}

// The lines expected before a session of a game other than rFactor 2, which has instructions of
// its own. The closing spacer belongs to the greeting; the tests add another one after the stop
// line.
std::vector<std::string> greeting(const std::string& game) {
    return {"Pour " + game + ", appuyez sur le bouton \"Synchroniser\".",
            "Le Configurateur Velmorane doit rester en synchronisation tout au long de votre session",
            "pour que votre simulateur Velmorane fonctionne.", "Bonne route :)", spacer};
}

// Takes the first list by value because it is extended and handed back; the callers pass
// temporaries, so nothing of theirs changes.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Extra options go after the address, for example sync GAME ADDRESS --seconds 1. The program gets
// no environment variables from here; tests that need some build a ChildProcess themselves.
ChildProcess sync_cli(const std::string& game, const std::string& address, std::vector<std::string> more = {}) {
    std::vector<std::string> argv{VELMORANE_CLI, "sync", game, address};
    argv.insert(argv.end(), more.begin(), more.end());
    return ChildProcess(argv);
}

// The game: publishes its page under its real name, removed before and after, and rewrites
// it from a thread of its own as a running game does.
class Game {
public:
    // The name is removed before the page is opened so that values or a size left by an earlier
    // run can't leak into this one. Tests rely on that: they write a few values and expect the
    // others to read as 0.
    Game(std::string name, std::size_t size) : name_(std::move(name)) {
        SharedMemory::remove(name_);
        page_.emplace(SharedMemory::open(name_, size, SharedMemory::Access::read_write));
    }
    // The order matters: the updating thread writes through the mapping, so it has to stop before
    // the mapping goes, and the name is removed last so that the next test finds no page.
    ~Game() {
        stop_updates();
        page_.reset();
        SharedMemory::remove(name_);
    }
    // Offsets are bytes from the start of the page and aren't checked against its size. The
    // pointer is good as long as this object lives.
    std::byte* at(std::size_t offset) { return page_->data() + offset; }

    // Calls `update` with a counter every 3 ms.
    void run(std::function<void(std::int32_t)> update) { updater_.run(std::move(update)); }
    void stop_updates() { updater_.stop(); }

private:
    std::string name_;
    // Optional so that the constructor can remove the old name before opening, and the destructor
    // can let the mapping go before removing the name again.
    std::optional<SharedMemory> page_;
    testing::PageUpdater updater_;  // stopped before the page goes
};

// Datagrams that were already queued on the socket count too, not just those sent during the call.
// A receive that starts just before the end can run on for up to 100 ms, so the call may last that
// much longer than asked.
std::vector<std::string> receive_for(platform::UdpReceiver& simulator, std::chrono::milliseconds duration) {
    std::vector<std::string> out;
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end)
        if (auto d = simulator.receive(100ms)) out.push_back(std::move(d->bytes));
    return out;
}

// A view into the string, not a copy, so the datagram must outlive the pointer. The checks add
// byte offsets to it; for datagrams made of four-byte floats these are written as 4 * index.
const std::byte* bytes(const std::string& datagram) { return reinterpret_cast<const std::byte*>(datagram.data()); }

// The page exists from the start but holds zeros, and the command is expected to report the game
// as absent all the same: a page under the right name isn't enough. The first written samples then
// turn waiting into "REPRISE", the word used after a wait, where a session that finds its game at
// once says "REUSSIE".
TEST(SyncCommand, AccAbsentThenPublishingUntilInterrupted) {
    Game game("Local\\acpmf_physics", acc_page_size);
    platform::UdpReceiver simulator("127.0.0.41", 9996);
    ChildProcess cli = sync_cli(acc, "127.0.0.41");

    ASSERT_TRUE(wait_for_line(cli, "En attente d'Assetto Corsa Competizione..."));
    // Runs on the updater's thread and captures the game by reference, which works because the
    // Game's destructor stops that thread before the page goes.
    game.run([&](std::int32_t n) {
        put_f32(game.at(28), 120.5f);   // speed
        put_i32(game.at(16), 4);        // gear
        put_f32(game.at(72), 3600.0f);  // wheelLoadFL
        put_i32(game.at(0), n);         // packetId, last: the page is complete
    });
    ASSERT_TRUE(wait_for_line(cli, "Synchronisation avec Assetto Corsa Competizione REPRISE!"));
    const auto datagrams = receive_for(simulator, 500ms);
    cli.signal(SIGINT);
    ASSERT_EQ(cli.wait(5s), 0);

    // At about 200 datagrams a second, 500 ms would bring around 100. The low bound leaves room
    // for a busy machine and still shows a steady stream.
    ASSERT_GT(datagrams.size(), 20u);
    float last_packet = 0;
    for (const auto& d : datagrams) {
        // 772 bytes are 193 floats of four bytes, index 0 to 192. The positions differ from the
        // page's: speed is read from byte 28 of the page and sent at index 103, which is byte 412.
        ASSERT_EQ(d.size(), 772u);
        EXPECT_EQ(get_f32(bytes(d) + 4 * 103), 120.5f);  // speed
        EXPECT_EQ(get_f32(bytes(d) + 4 * 64), 4.0f);     // gear
        // 3600 in the page arrives as 10, so the wheel load is divided by 360 on its way.
        EXPECT_EQ(get_f32(bytes(d) + 4 * 181), 10.0f);   // wheelLoadFL, scaled
        const float packet = get_f32(bytes(d) + 4 * 81);
        // Equal numbers are allowed in a row because the game's updates and the command's sends
        // run on separate clocks, so two sends may see the same sample. Going backwards would mean
        // an old sample was sent after a newer one. The number is an integer in the page and a
        // float in the datagram.
        EXPECT_GE(packet, last_packet);
        last_packet = packet;
    }
    EXPECT_GT(last_packet, get_f32(bytes(datagrams.front()) + 4 * 81));  // fresh samples

    EXPECT_EQ(console_lines(cli),
              concat(greeting(acc),
                     {"Synchronisation en cours...", "En attente d'Assetto Corsa Competizione...",
                      "Synchronisation avec Assetto Corsa Competizione REPRISE!", "Synchronisation STOPPEE!", spacer}));
    // One lamp line for each change of state: yellow while waiting, green once sending, red at the
    // stop.
    EXPECT_EQ(cli.err_lines(), (std::vector<std::string>{"lamp: yellow", "lamp: green", "lamp: red"}));
}

// Assetto Corsa EVO's page under its own name, 800 bytes: Competizione's values but the four
// brake values, which hold brake torque in EVO's page.
TEST(SyncCommand, EvoAbsentThenPublishing) {
    // The page is created empty, so the session starts by waiting, as in the Competizione test.
    Game game("Local\\acevo_pmf_physics", 800);
    platform::UdpReceiver simulator("127.0.0.57", 9996);
    ChildProcess cli = sync_cli("Assetto Corsa EVO", "127.0.0.57");

    ASSERT_TRUE(wait_for_line(cli, "En attente d'Assetto Corsa EVO..."));
    game.run([&](std::int32_t n) {
        put_f32(game.at(28), 97.5f);     // speed
        put_f32(game.at(48), -0.75f);    // accG, second axis
        // The brake values are four floats in a row, at bytes 716, 720, 724 and 728. The first and
        // the last get large non-zero numbers, so a session that copied them as it does for
        // Competizione would fail the check for zeros below.
        put_f32(game.at(716), 2100.0f);  // brake torque, front left
        put_f32(game.at(728), 950.0f);   // rear right
        put_i32(game.at(0), n);          // packetId, last
    });
    ASSERT_TRUE(wait_for_line(cli, "Synchronisation avec Assetto Corsa EVO REPRISE!"));
    const auto datagrams = receive_for(simulator, 300ms);
    cli.signal(SIGINT);
    ASSERT_EQ(cli.wait(5s), 0);

    ASSERT_GT(datagrams.size(), 10u);
    for (const auto& d : datagrams) {
        ASSERT_EQ(d.size(), 772u);
        EXPECT_EQ(get_f32(bytes(d) + 4 * 103), 97.5f);  // speed
        EXPECT_EQ(get_f32(bytes(d) + 4 * 13), -0.75f);  // accGY
        // Index 21 to 24 are the datagram's places for the four brake values, which must stay 0
        // whatever EVO's page holds there.
        for (std::size_t brake = 21; brake <= 24; ++brake) EXPECT_EQ(get_f32(bytes(d) + 4 * brake), 0.0f);
    }
    EXPECT_EQ(console_lines(cli),
              concat(greeting("Assetto Corsa EVO"),
                     {"Synchronisation en cours...", "En attente d'Assetto Corsa EVO...",
                      "Synchronisation avec Assetto Corsa EVO REPRISE!", "Synchronisation STOPPEE!", spacer}));
    EXPECT_EQ(cli.err_lines(), (std::vector<std::string>{"lamp: yellow", "lamp: green", "lamp: red"}));
}

// Assetto Corsa Rally under Competizione's name, a page of Assetto Corsa's size: its values, the
// rest 0.
TEST(SyncCommand, RallyShortPageForOneSecond) {
    // 580 bytes end right after the value at 576 (576 + 4 = 580). That value checks that the page
    // is read to its very end, and waterTemp below checks that what lies beyond is sent as 0.
    Game game("Local\\acpmf_physics", 580);
    // Written before the command starts, so the session finds a game at once: the expected lines
    // have "REUSSIE" and no waiting line.
    put_i32(game.at(0), 3);         // packetId
    put_f32(game.at(212), 0.125f);  // pitch
    put_f32(game.at(576), 8.5f);    // localVelocityZ, the page's last value
    platform::UdpReceiver simulator("127.0.0.58", 9996);
    // With --seconds the command ends by itself with exit code 0 and prints the same stop lines as
    // after a signal. The 500 ms of receiving below fall inside that second.
    ChildProcess cli = sync_cli("Assetto Corsa Rally", "127.0.0.58", {"--seconds", "1"});
    const auto datagrams = receive_for(simulator, 500ms);
    ASSERT_EQ(cli.wait(5s), 0);

    ASSERT_GT(datagrams.size(), 10u);
    for (const auto& d : datagrams) {
        ASSERT_EQ(d.size(), 772u);
        EXPECT_EQ(get_f32(bytes(d) + 4 * 81), 3.0f);
        EXPECT_EQ(get_f32(bytes(d) + 4 * 88), 0.125f);
        EXPECT_EQ(get_f32(bytes(d) + 4 * 75), 8.5f);
        EXPECT_EQ(get_f32(bytes(d) + 4 * 176), 0.0f);  // waterTemp, past the page's end
    }
    EXPECT_EQ(console_lines(cli),
              concat(greeting("Assetto Corsa Rally"),
                     {"Synchronisation en cours...", "Synchronisation avec Assetto Corsa Rally REUSSIE!",
                      "Synchronisation STOPPEE!", spacer}));
}

TEST(SyncCommand, AccRunningAtStartForOneSecond) {
    Game game("Local\\acpmf_physics", acc_page_size);
    put_i32(game.at(0), 7);
    platform::UdpReceiver simulator("127.0.0.42", 9996);
    ChildProcess cli = sync_cli(acc, "127.0.0.42", {"--seconds", "1"});
    // Listening for longer than the one-second session means the count covers the whole session
    // and can be judged from above as well as from below.
    const auto datagrams = receive_for(simulator, 1500ms);
    ASSERT_EQ(cli.wait(5s), 0);

    // About 200 a second; the machine may be busy.
    EXPECT_GT(datagrams.size(), 100u);
    // One second at 200 a second gives about 200 datagrams; a command that sent without its pause
    // would go far beyond 260.
    EXPECT_LT(datagrams.size(), 260u);
    for (const auto& d : datagrams) EXPECT_EQ(get_f32(bytes(d) + 4 * 81), 7.0f);
    EXPECT_EQ(console_lines(cli), concat(greeting(acc), {"Synchronisation en cours...",
                                                         "Synchronisation avec Assetto Corsa Competizione REUSSIE!",
                                                         "Synchronisation STOPPEE!", spacer}));
    // No yellow lamp here, because the game was already there when the session began.
    EXPECT_EQ(cli.err_lines(), (std::vector<std::string>{"lamp: green", "lamp: red"}));
}

// In a network of the test's own, the route to the simulator taken away for 2 s while the
// session sends, as a Wi-Fi reconnection does, then given back.
TEST(SyncCommand, AccOutlivesTheLossOfItsRouteToTheSimulator) {
    // The ASSERTs inside leave this lambda and not the test, so the code after it still runs. What
    // comes back is set when the namespace can't be had, and its text becomes the reason for
    // skipping.
    const auto unavailable = testing::in_network_namespace([] {
        Game game("Local\\acpmf_physics", acc_page_size);
        game.run([&](std::int32_t n) { put_i32(game.at(0), n); });  // packetId
        platform::UdpReceiver simulator("127.0.0.52", 9996);
        ChildProcess cli = sync_cli(acc, "127.0.0.52");
        ASSERT_TRUE(wait_for_line(cli, "Synchronisation avec Assetto Corsa Competizione REUSSIE!"));
        // Shows that datagrams arrive before the route is taken away; without it, the silence that
        // follows would prove nothing.
        ASSERT_FALSE(receive_for(simulator, 200ms).empty());

        testing::remove_loopback_route();
        // The outage is timed from here, so it lasts 2 s in all however long the refusal line
        // takes to appear.
        const auto removed = std::chrono::steady_clock::now();
        const std::string refusal =
            "Envoi vers 127.0.0.52:9996 impossible : r\u00e9seau inaccessible. Nouvel essai en cours...";
        ASSERT_TRUE(wait_for_line(cli, refusal, 1, 1s));
        std::this_thread::sleep_until(removed + 2s);
        // Datagrams queued before the removal would otherwise be taken for the first one after the
        // route is back, and the recovery time would come out as almost nothing.
        while (simulator.receive(1ms)) {  // those sent before the route went
        }
        testing::restore_loopback_route();
        const auto restored = std::chrono::steady_clock::now();
        // The wait is longer than the 1500 ms allowed below, so a late recovery shows up as a
        // measured time that is too long and not just as a missing datagram.
        const auto first = simulator.receive(3s);
        const auto back_after = std::chrono::steady_clock::now() - restored;
        ASSERT_TRUE(first);
        EXPECT_LT(back_after, 1500ms);
        ASSERT_TRUE(wait_for_line(cli, "Synchronisation avec Assetto Corsa Competizione REPRISE!"));
        EXPECT_GT(receive_for(simulator, 300ms).size(), 20u);  // at the usual pace again
        cli.signal(SIGINT);
        ASSERT_EQ(cli.wait(5s), 0);

        EXPECT_EQ(
            console_lines(cli),
            concat(greeting(acc),
                   {"Synchronisation en cours...", "Synchronisation avec Assetto Corsa Competizione REUSSIE!", refusal,
                    "Synchronisation avec Assetto Corsa Competizione REPRISE!", "Synchronisation STOPPEE!", spacer}));
        // A refused send turns the lamp yellow like a missing game does, and the session goes on:
        // red comes with the stop alone.
        EXPECT_EQ(cli.err_lines(),
                  (std::vector<std::string>{"lamp: green", "lamp: yellow", "lamp: green", "lamp: red"}));
        // console_lines() leaves this diagnostic out, so it is looked for in the raw output. It
        // carries the system's own error text, while the console line says the same in French.
        const auto out = cli.out_lines();
        EXPECT_NE(std::find(out.begin(), out.end(),
                            "Send refused, trying again: send to 127.0.0.52:9996: Network is unreachable"),
                  out.end());
    });
    if (unavailable) GTEST_SKIP() << *unavailable;
}

TEST(SyncCommand, RaceRoomRecordUntilTerminated) {
    Game game("Local\\$R3E", r3e_page_size);
    // The first two integers are the interface version, here 2.14. The values sit at other offsets
    // in the 3.5 page of the next test: GamePaused at 16 here and 20 there, Gear at 1352 here and
    // 1408 there.
    put_i32(game.at(0), 2);
    put_i32(game.at(4), 14);
    put_i32(game.at(16), 1);                   // GamePaused
    put_i32(game.at(1352), -1);                // Gear
    put_i32(game.at(1460), 900);               // SteerLockDegrees
    // Written and compared as raw bits. The low 29 bits of this double aren't all zero, so a
    // detour through a float would round them away and the comparison would fail.
    put_u64(game.at(48), 0x400921FB54442D18);  // Player.PositionX
    platform::UdpReceiver simulator("127.0.0.44", 17035);
    ChildProcess cli = sync_cli(r3e, "127.0.0.44");
    ASSERT_TRUE(wait_for_line(cli, "Synchronisation avec RaceRoom Racing Experience REUSSIE!"));
    const auto datagrams = receive_for(simulator, 500ms);
    // SIGTERM has to end a session as SIGINT does in the other tests: exit code 0, stop lines and
    // red lamp included.
    cli.signal(SIGTERM);
    ASSERT_EQ(cli.wait(5s), 0);

    ASSERT_GT(datagrams.size(), 20u);
    for (const auto& d : datagrams) {
        ASSERT_EQ(d.size(), 364u);
        EXPECT_EQ(get_u32(bytes(d) + 8), 1u);
        // Gear -1 keeps its bits and reads as 0xFFFFFFFF unsigned, whereas SteerLockDegrees
        // changes type: the integer 900 is sent as the float 900.0.
        EXPECT_EQ(get_u32(bytes(d) + 44), 0xFFFFFFFFu);
        EXPECT_EQ(get_f32(bytes(d) + 40), 900.0f);
        EXPECT_EQ(get_u64(bytes(d) + 100), 0x400921FB54442D18u);
    }
    EXPECT_EQ(console_lines(cli), concat(greeting(r3e), {"Synchronisation en cours...",
                                                         "Synchronisation avec RaceRoom Racing Experience REUSSIE!",
                                                         "Synchronisation STOPPEE!", spacer}));
    EXPECT_EQ(cli.err_lines(), (std::vector<std::string>{"lamp: green", "lamp: red"}));
}

TEST(SyncCommand, RaceRoomStartedBeforeTheGameWaitsWithoutCreatingItsPageThenReadsTheCurrentPage) {
    // No Game object yet, as its constructor would create the page this test needs to be missing.
    SharedMemory::remove("Local\\$R3E");
    platform::UdpReceiver simulator("127.0.0.49", 17035);
    ChildProcess cli = sync_cli(r3e, "127.0.0.49");
    ASSERT_TRUE(wait_for_line(cli, "En attente d'RaceRoom Racing Experience..."));
    // Opening the page in a way that creates it would leave an empty page under the game's name,
    // in the game's place. The command must wait without doing so.
    EXPECT_FALSE(SharedMemory::open_existing("Local\\$R3E"));

    // The game as it publishes today: interface 3.5, a page of 43,996 bytes.
    Game game("Local\\$R3E", r3e_page_size_3x);
    put_i32(game.at(20), 1);        // GamePaused
    put_f64(game.at(56), -215.75);  // Player.PositionX
    put_f32(game.at(1392), 55.5f);  // CarSpeed
    put_i32(game.at(1408), 3);      // Gear
    put_i32(game.at(1528), 720);    // SteerLockDegrees
    // The version comes after the other values, and its first number last of all, so the page is
    // complete by the time it shows a version. A session that read earlier would send zeros and
    // fail the checks below.
    put_i32(game.at(4), 5);
    put_i32(game.at(0), 3);
    ASSERT_TRUE(wait_for_line(cli, "Synchronisation avec RaceRoom Racing Experience REPRISE!"));
    const auto datagrams = receive_for(simulator, 300ms);
    cli.signal(SIGTERM);
    ASSERT_EQ(cli.wait(5s), 0);

    ASSERT_GT(datagrams.size(), 10u);
    for (const auto& d : datagrams) {
        ASSERT_EQ(d.size(), 364u);
        EXPECT_EQ(get_u32(bytes(d)), 3u);
        EXPECT_EQ(get_u32(bytes(d) + 4), 5u);
        EXPECT_EQ(get_u32(bytes(d) + 8), 1u);
        // The datagram's offsets are the same as for the 2.14 page: 8, 40, 44 and 100 hold the
        // same values in both tests. The simulator doesn't see which interface the game publishes.
        EXPECT_EQ(get_f32(bytes(d) + 40), 720.0f);
        EXPECT_EQ(get_u32(bytes(d) + 44), 3u);
        EXPECT_EQ(get_f32(bytes(d) + 96), 55.5f);
        EXPECT_EQ(get_f64(bytes(d) + 100), -215.75);
    }
    EXPECT_EQ(console_lines(cli),
              concat(greeting(r3e),
                     {"Synchronisation en cours...", "En attente d'RaceRoom Racing Experience...",
                      "Synchronisation avec RaceRoom Racing Experience REPRISE!", "Synchronisation STOPPEE!", spacer}));
}

TEST(SyncCommand, IRacingAbsentThenPublishingThenDisconnectedThenGone) {
    SharedMemory::remove("Local\\IRSDKMemMapFileName");
    platform::UdpReceiver simulator("127.0.0.54", 9996);
    const std::string waiting = "En attente d'iRacing...";
    const std::string resumed = "Synchronisation avec iRacing REPRISE!";
    const auto start = std::chrono::steady_clock::now();
    ChildProcess cli = sync_cli("iRacing", "127.0.0.54");
    ASSERT_TRUE(wait_for_line(cli, waiting));
    // Timed from before the program's start, so the time it takes to start is included. The bound
    // is a little under one second to allow for timer differences.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);  // after the first cycle's pause
    EXPECT_FALSE(SharedMemory::open_existing("Local\\IRSDKMemMapFileName"));

    ChildProcess game({VELMORANE_IRACING_STANDIN});  // the game's map, under its real name
    ASSERT_TRUE(wait_for_line(cli, resumed));
    const auto datagrams = receive_for(simulator, 500ms);
    ASSERT_GT(datagrams.size(), 20u);
    const DatagramLayout& layout = iracing_datagram();
    double last_sample = 0;
    for (const auto& d : datagrams) {
        ASSERT_EQ(d.size(), 64u);
        for (const auto& [name, value] : testing::standin_values()) {
            if (const Field* field = layout.find(name)) {  // the datagram's values among them
                EXPECT_EQ(read_value(bytes(d), *field), value) << name;
            }
        }
        const double sample = read_value(bytes(d), *layout.find("VelocityX"));
        EXPECT_GE(sample, last_sample);
        last_sample = sample;
    }
    EXPECT_GT(last_sample, read_value(bytes(datagrams.front()), *layout.find("VelocityX")));  // fresh samples

    game.signal(SIGUSR1);  // not connected
    // The last argument is how many times the line must have appeared. The first waiting line is
    // still in the collected output, so waiting for one occurrence would return at once.
    ASSERT_TRUE(wait_for_line(cli, waiting, 2));
    game.signal(SIGUSR2);
    ASSERT_TRUE(wait_for_line(cli, resumed, 2));
    game.signal(SIGTERM);  // the game quits
    ASSERT_EQ(game.wait(5s), 0);
    ASSERT_TRUE(wait_for_line(cli, waiting, 3));
    cli.signal(SIGINT);
    ASSERT_EQ(cli.wait(5s), 0);

    EXPECT_EQ(console_lines(cli), concat(greeting("iRacing"), {"Synchronisation en cours...", waiting, resumed, waiting,
                                                               resumed, waiting, "Synchronisation STOPPEE!", spacer}));
    EXPECT_EQ(cli.err_lines(), (std::vector<std::string>{"lamp: yellow", "lamp: green", "lamp: yellow", "lamp: green",
                                                         "lamp: yellow", "lamp: red"}));
    const auto out = cli.out_lines();
    for (const char* line : {"INIT IR FUNC", "SYNC IR", "Attribute Error : Waiting For iRacing...",
                             "Type Error : Waiting For iRacing...", "stop sync ir"})
        EXPECT_NE(std::find(out.begin(), out.end(), line), out.end()) << line;
}

TEST(SyncCommand, RefusesWhatThePanelWouldNotStart) {
    // Three kinds of refusal: an address that isn't accepted, a game name that isn't known, and a
    // known entry that has no session. The last two have messages of their own.
    const struct {
        const char* game;
        const char* address;
        const char* message;
    } cases[] = {
        {"Assetto Corsa Competizione", "192.168.1.2", "velmorane-cli: '192.168.1.2' is not a valid simulator address"},
        {"Assetto Corsa Competizione", "192.168.1.", "velmorane-cli: '192.168.1.' is not a valid simulator address"},
        {"assetto corsa competizione", "127.0.0.45", "velmorane-cli: unknown game 'assetto corsa competizione'"},
        {"DiRT 4", "127.0.0.45", "velmorane-cli: DiRT 4 does not synchronise"},
        {"S\u00e9lectionnez un jeu", "127.0.0.45", "velmorane-cli: S\u00e9lectionnez un jeu does not synchronise"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game + std::string(" ") + c.address);
        ChildProcess cli = sync_cli(c.game, c.address);
        // Exit code 2 means that the command refused its arguments before starting anything, which
        // is why the message is the whole of standard error and no lamp line comes with it. A
        // session that starts and then fails gives 1.
        ASSERT_EQ(cli.wait(5s), 2);
        EXPECT_EQ(cli.err_lines(), std::vector<std::string>{c.message});
    }
}

TEST(SyncCommand, ASessionThatFailsEndsTheCommandWithExitCodeOne) {
    // An address the check passes (only its last part is judged) but no socket can send to, and
    // a FIFO that someone named like the game's page.
    const std::string fifo = "/dev/shm/acpmf_physics";
    struct Case {
        const char* what;
        const char* address;
        bool plant_fifo;
    };
    for (const Case& c : {Case{"no such address", "169.257.23.9", false}, Case{"FIFO page", "127.0.0.50", true}}) {
        SCOPED_TRACE(c.what);
        // Besides clearing old values, this frees the path for mkfifo, which fails if something of
        // that name exists.
        SharedMemory::remove("Local\\acpmf_physics");
        if (c.plant_fifo) {
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
        }
        ChildProcess cli = sync_cli(acc, c.address);
        // The FIFO is removed right after the wait and before the checks, so it doesn't stay
        // behind for later tests. In the case without a FIFO, unlink just fails, which is ignored.
        // If the command hangs, the code isn't 1 and the check below reports it.
        const auto code = cli.wait(5s);
        ::unlink(fifo.c_str());
        EXPECT_EQ(code, 1);
        EXPECT_EQ(console_lines(cli),
                  concat(greeting(acc), {"Synchronisation en cours...", "Synchronisation INTERROMPUE!",
                                         "Synchronisation STOPPEE!", spacer}));
        EXPECT_EQ(cli.err_lines(), (std::vector<std::string>{"lamp: red", "lamp: red"}));  // the worker's, the stop's
    }
}

TEST(ListenCommand, OptionsAreDecimalNumbersOnly) {
    // Forms that the C library's number functions would take: strtod reads "0x1", "1e1", "inf",
    // "-1" and " 1" as numbers, and strtol reads "+9996". The command must refuse them with exit
    // code 2 and not listen on a port or for a time that nobody meant.
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{{"--port", "0x2706"},
                                                                                         {"--port", "9996.5"},
                                                                                         {"--port", "+9996"},
                                                                                         {"--seconds", "0x1"},
                                                                                         {"--seconds", "1e1"},
                                                                                         {"--seconds", "inf"},
                                                                                         {"--seconds", "-1"},
                                                                                         {"--seconds", " 1"}}) {
        std::vector<std::string> argv{VELMORANE_CLI, "listen", "--bind", "127.0.0.51"};
        argv.insert(argv.end(), options.begin(), options.end());
        ChildProcess listener(argv);
        EXPECT_EQ(listener.wait(5s), 2) << options[0] << " " << options[1];
    }
}

TEST(ListenCommand, ShowsRateSizesAndValuesOfWhatArrives) {
    Game game("Local\\acpmf_physics", acc_page_size);
    put_i32(game.at(0), 9);
    put_f32(game.at(28), 88.25f);  // speed
    ChildProcess listener(
        {VELMORANE_CLI, "listen", "--bind", "127.0.0.46", "--port", "9996", "--port", "17035", "--seconds", "3"});
    // Gives the listener time to bind before the first datagram is sent. Its 3 s cover this pause
    // and the 2 s session, so the session falls inside the listening time.
    std::this_thread::sleep_for(300ms);
    ChildProcess cli = sync_cli(acc, "127.0.0.46", {"--seconds", "2"});
    ASSERT_EQ(cli.wait(5s), 0);
    ASSERT_EQ(listener.wait(5s), 0);

    const auto lines = listener.out_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Listening on 127.0.0.46, ports 9996 17035");
    // Looks for a rate line of this port that shows 772-byte datagrams. The exact rate isn't
    // checked, since it depends on how busy the machine is.
    const auto full_second = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("9996: ", 0) == 0 && l.find(", 772 bytes x") != std::string::npos;
    });
    ASSERT_NE(full_second, lines.end());
    // Three games share this port and datagram size, so the listener can't tell them apart and
    // names all three. 88.25 has an exact binary form and prints without rounding.
    EXPECT_NE(full_second->find(" | Assetto Corsa Competizione, Assetto Corsa EVO, Assetto Corsa Rally: packetId=9 "
                                "gear=0 rpm=0 speed=88.25 "),
              std::string::npos)
        << *full_second;
    // A port that receives nothing must not produce lines of its own; it is named in the first
    // line and nowhere else.
    for (const auto& l : lines) EXPECT_EQ(l.rfind("17035: ", 0), std::string::npos) << l;
}

TEST(ListenCommand, DecodesTheIRacingDatagramByName) {
    SharedMemory::remove("Local\\IRSDKMemMapFileName");
    ChildProcess game({VELMORANE_IRACING_STANDIN});
    // Waiting until the map is published means that the session finds its game at once and its 2 s
    // aren't spent waiting.
    ASSERT_TRUE(wait_for_line(game, "publishing"));
    ChildProcess listener({VELMORANE_CLI, "listen", "--bind", "127.0.0.55", "--port", "9996", "--seconds", "3"});
    std::this_thread::sleep_for(300ms);
    ChildProcess cli = sync_cli("iRacing", "127.0.0.55", {"--seconds", "2"});
    ASSERT_EQ(cli.wait(5s), 0);
    ASSERT_EQ(listener.wait(5s), 0);

    const auto lines = listener.out_lines();
    const auto full_second = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("9996: ", 0) == 0 && l.find(", 64 bytes x") != std::string::npos;
    });
    ASSERT_NE(full_second, lines.end());
    EXPECT_NE(full_second->find(" | iRacing: Gear=4 RPM=6120.5 Speed=53.25 Pitch=-0.0625 Roll=0.125 Yaw=1.5"),
              std::string::npos)
        << *full_second;
}

// --- rFactor 2 ---------------------------------------------------------------------------------

const std::string rf2 = "rFactor2";

// rFactor 2 prints these lines in place of the greeting, even when the command then refuses to
// synchronise.
std::vector<std::string> rf2_instructions() {
    return {"Pour rFactor2, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :",
            "C:/Programmes(x86)/Steam/steamapps/common/rFactor2/Bin64", spacer};
}

// What an rFactor 2 test runs in: a program folder of its own (velmorane-cli beside the carried
// default state file, and a plug-in in "tools"), a state folder of its own, the game installed,
// and none of the plug-in's buffers before or after.
class Rf2World {
public:
    Rf2World() {
        // The copy, not the built program, is what run() starts, so that the program finds the
        // state file and tools in this world's own folder.
        std::filesystem::copy_file(VELMORANE_CLI, cli);
        testing::put_file(game.settings(), testing::plugin_settings());
        remove_buffers();
    }
    ~Rf2World() { remove_buffers(); }

    // The state folder, and for a program that shares the port it sends from with the test, the
    // preloaded library that lets it.
    std::vector<std::pair<std::string, std::string>> environment(bool sharing_port = false) const {
        // The state goes to a folder of this world's own, so the tests neither read nor change the
        // settings of whoever runs them. Because runs of one world share it, what "configure"
        // stores is there for the next "sync".
        std::vector<std::pair<std::string, std::string>> variables{{"XDG_DATA_HOME", xdg.path().string()}};
        if (sharing_port) variables.emplace_back("LD_PRELOAD", VELMORANE_SHARED_PORT);
        return variables;
    }
    ChildProcess run(const std::vector<std::string>& args, bool sharing_port = false) const {
        std::vector<std::string> argv{cli};
        argv.insert(argv.end(), args.begin(), args.end());
        return ChildProcess(argv, environment(sharing_port));
    }
    // Has to name the place where the program keeps its state under XDG_DATA_HOME, because a test
    // writes this file itself to skip the configuration.
    std::string state_file() const { return (xdg.path() / "Configurateur Velmorane/Datas/game_info.json").string(); }

    testing::ProgramFolder program{
        true, (std::filesystem::path(VELMORANE_CLI).parent_path() / "Datas" / "game_info.json").string()};
    // Declared after the program folder, whose path it uses: members are initialised in the order
    // of their declaration.
    const std::string cli = program.path() + "/velmorane-cli";
    testing::TempFolder xdg;
    testing::Rf2Install game;

private:
    static void remove_buffers() {
        for (const char* name : {"$rFactor2SMMP_Telemetry$", "$rFactor2SMMP_Scoring$", "$rFactor2SMMP_Extended$"})
            SharedMemory::remove(name);
    }
};

// The simulator's side on the PC that sends: a socket that shares its port with the sender's
// (which holds it on every address), bound to an address of its own, where the datagrams go.
class SharingReceiver {
public:
    SharingReceiver(const char* ipv4, std::uint16_t port) : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        // Set before bind, where the option takes effect. On Linux, two UDP sockets share a port
        // when both have it set; the preloaded library sees to the command's side. A datagram to
        // this address then goes to this socket, as its bound address is more exact than the
        // sender's wildcard.
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        ::inet_pton(AF_INET, ipv4, &address.sin_addr);
        // A failed bind is kept as a flag, since a constructor can't use a fatal assertion to end
        // the test; the tests check bound() before they send anything.
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~SharingReceiver() { ::close(fd_); }
    bool bound() const { return bound_; }

    struct Received {
        std::string bytes;
        std::uint16_t sender_port;
    };
    std::vector<Received> receive_for(std::chrono::milliseconds duration) {
        std::vector<Received> out;
        const auto end = std::chrono::steady_clock::now() + duration;
        // The clock is read again on each turn, so a datagram or an interrupted poll doesn't
        // extend the total time.
        for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
            pollfd ready{fd_, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
            // The remaining time is cut down to whole milliseconds, so 0.4 ms left would become 0
            // and poll would return at once, over and over, until the end. The extra millisecond
            // avoids that busy loop.
            if (::poll(&ready, 1, static_cast<int>(left) + 1) <= 0) continue;
            char buffer[2048];
            sockaddr_in sender{};
            // recvfrom overwrites the size with the length of the address it filled in, so it is
            // set afresh for each datagram.
            socklen_t size = sizeof sender;
            const auto got = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &size);
            // An empty datagram gives 0 and is kept; a negative result is an error and is dropped.
            // The sender's port is turned from network to host byte order so that tests can
            // compare it with 12617.
            if (got >= 0) out.push_back({std::string(buffer, static_cast<std::size_t>(got)), ntohs(sender.sin_port)});
        }
        return out;
    }

private:
    int fd_;
    bool bound_ = false;
};

// Le Mans Ultimate's page under its own name, published once the session waits, with three
// cars: the player's, the second, sent as rFactor 2's datagram from port 12617.
TEST(LeMansUltimateCommands, AbsentThenPublishingSendsThePlayersCarFromPort12617) {
    SharingReceiver simulator("127.0.0.59", 12617);
    ASSERT_TRUE(simulator.bound());
    ChildProcess cli({VELMORANE_CLI, "sync", "Le Mans Ultimate", "127.0.0.59"},
                     {{"LD_PRELOAD", VELMORANE_SHARED_PORT}});
    const std::string advice =
        "Activez \"Enable Plugins\" dans les r\u00e9glages Gameplay du jeu, puis red\u00e9marrez Le Mans Ultimate.";
    ASSERT_TRUE(wait_for_line(cli, advice));

    Game game("LMU_Data", 324824);
    put_i32(game.at(1632 + 104), 3);        // scoringInfo.mNumVehicles
    game.at(1632 + 108)[0] = std::byte{6};  // mGamePhase
    // Car k has its scoring entry at 2192 + k * 584 and its telemetry record at 128468 + k * 1888,
    // joined by the same mID. For the second car, k = 1, that is 2776 and 130356. The velocities
    // are -10, -20 and -30, so the value received tells which car was sent.
    for (std::size_t k = 0; k < 3; ++k) {
        put_i32(game.at(2192 + k * 584), std::int32_t(30 + k));                 // mID
        put_i32(game.at(128468 + k * 1888), std::int32_t(30 + k));              // the record's mID
        put_f64(game.at(128468 + k * 1888 + 184 + 16), -10.0 * double(k + 1));  // mLocalVel.z
    }
    game.at(2192 + 584 + 196)[0] = std::byte{1};                                        // mIsPlayer
    game.at(128464)[0] = std::byte{3};                                                  // activeVehicles
    game.at(128465)[0] = std::byte{1};                                                  // playerVehicleIdx
    game.at(128466)[0] = std::byte{1};                                                  // playerHasVehicle
    // The command is already watching, so the version is written when the cars and the player's
    // index are in place.
    put_i32(game.at(64), 1);                                                            // gameVersion, last
    // Just the second car's elapsed time moves; the other values stay as written, so the checks
    // below can expect exact numbers.
    game.run([&](std::int32_t n) { put_f64(game.at(128468 + 1888 + 12), 0.01 * n); });  // mElapsedTime
    ASSERT_TRUE(wait_for_line(cli, "Synchronisation avec Le Mans Ultimate REPRISE!"));
    const auto datagrams = simulator.receive_for(500ms);
    cli.signal(SIGINT);
    ASSERT_EQ(cli.wait(5s), 0);

    ASSERT_GE(datagrams.size(), 3u);
    for (const auto& d : datagrams) {
        ASSERT_EQ(d.bytes.size(), 40u);
        EXPECT_EQ(d.sender_port, 12617);
        EXPECT_EQ(get_f32(bytes(d.bytes)), 6.0f);
        EXPECT_EQ(get_f32(bytes(d.bytes) + 36), -20.0f);  // mLocalVel.z of the second car
    }
    EXPECT_EQ(console_lines(cli),
              concat(greeting("Le Mans Ultimate"),
                     {"Synchronisation en cours...", "En attente de Le Mans Ultimate", advice,
                      "Synchronisation avec Le Mans Ultimate REPRISE!", "Synchronisation STOPPEE!", spacer}));
    EXPECT_EQ(cli.err_lines(), (std::vector<std::string>{"lamp: yellow", "lamp: green", "lamp: red"}));
}

TEST(RFactor2Commands, ConfiguredThenSynchronisingFromTheWaitToTheGameAboutTenTimesASecond) {
    Rf2World world;
    ChildProcess configure = world.run({"configure", rf2, world.game.exe(), "127.0.0.71"});
    ASSERT_EQ(configure.wait(10s), 0);

    SharingReceiver simulator("127.0.0.71", 12617);
    ASSERT_TRUE(simulator.bound());
    ChildProcess cli = world.run({"sync", rf2, "127.0.0.71"}, /*sharing_port=*/true);
    ASSERT_TRUE(wait_for_line(cli, "En attente de rFactor2"));
    // Started after the waiting line, so the session has to notice a game that comes up while it
    // is running.
    ChildProcess game({VELMORANE_RF2_GAME, "--phase", "5", "--yaw", "0.5", "--speed", "20"});
    ASSERT_TRUE(
        wait_for_line(cli, "Synchronisation avec rFactor2 REPRISE!", 1, 15s));  // a busy machine starts the game slowly
    const auto datagrams = simulator.receive_for(2s);
    cli.signal(SIGINT);
    ASSERT_EQ(cli.wait(5s), 0);

    EXPECT_GE(datagrams.size(), 15u);  // about 10 a second; the machine may be busy
    // Two seconds at 10 a second make 20 datagrams, and one more can fall on the edge of the
    // interval. The lower bound is looser, for a busy machine.
    EXPECT_LE(datagrams.size(), 21u);
    for (const auto& d : datagrams) {
        ASSERT_EQ(d.bytes.size(), 40u);
        EXPECT_EQ(d.sender_port, 12617);
        EXPECT_EQ(get_f32(bytes(d.bytes)), 5.0f);             // game phase
        // Compared as bits because -0 and 0 are equal as floats: a check by value would pass for
        // either sign.
        EXPECT_EQ(get_u32(bytes(d.bytes) + 4), 0x80000000u);  // pitch: -0
        EXPECT_EQ(get_f32(bytes(d.bytes) + 12), 0.5f);        // yaw
        EXPECT_EQ(get_f32(bytes(d.bytes) + 20), 0.5f);        // acceleration x
        // A speed of 20 forwards arrives as -20, since forward is the negative z direction.
        EXPECT_EQ(get_f32(bytes(d.bytes) + 36), -20.0f);      // velocity z
    }
    EXPECT_EQ(console_lines(cli), concat(rf2_instructions(), {"Synchronisation en cours...", "En attente de rFactor2",
                                                              "Synchronisation avec rFactor2 REPRISE!",
                                                              "Synchronisation STOPPEE!", spacer}));
    EXPECT_EQ(cli.err_lines(), (std::vector<std::string>{"lamp: yellow", "lamp: green", "lamp: red"}));
}

TEST(RFactor2Commands, ListenDecodesTheDatagram) {
    Rf2World world;
    ASSERT_EQ(world.run({"configure", rf2, world.game.exe(), "127.0.0.72"}).wait(10s), 0);
    // The game runs before the session starts, so the expected lines have "REUSSIE" and no wait.
    ChildProcess game({VELMORANE_RF2_GAME, "--phase", "6", "--yaw", "-0.25", "--speed", "12.5"});
    ChildProcess listener = world.run({"listen", "--bind", "127.0.0.72", "--port", "12617", "--seconds", "3"}, true);
    std::this_thread::sleep_for(300ms);
    ChildProcess cli = world.run({"sync", rf2, "127.0.0.72", "--seconds", "2"}, true);
    ASSERT_EQ(cli.wait(5s), 0);
    ASSERT_EQ(listener.wait(5s), 0);

    const auto lines = listener.out_lines();
    const auto full_second = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("12617: ", 0) == 0 && l.find(", 40 bytes x") != std::string::npos;
    });
    ASSERT_NE(full_second, lines.end()) << (lines.empty() ? "" : lines.back());
    // The names follow the order in the datagram: ten floats, 40 bytes, with acceleration z ahead
    // of x. That agrees with the previous test, which finds acceleration x at byte 20 and velocity
    // z at byte 36.
    EXPECT_NE(
        full_second->find(" | Le Mans Ultimate, rFactor2: mGamePhase=6 pitch=-0 roll=0 yaw=-0.25 mLocalAccel.z=1.25 "
                          "mLocalAccel.x=0.5 mLocalAccel.y=-9.81 mLocalVel.x=0 mLocalVel.y=0 mLocalVel.z=-12.5"),
        std::string::npos)
        << *full_second;
    EXPECT_EQ(console_lines(cli),
              concat(rf2_instructions(), {"Synchronisation en cours...", "Synchronisation avec rFactor2 REUSSIE!",
                                          "Synchronisation STOPPEE!", spacer}));
}

TEST(RFactor2Commands, SynchronisingNeedsTheSetUpAndItsOwnPort) {
    Rf2World world;
    // Not set up yet.
    ChildProcess early = world.run({"sync", rf2, "127.0.0.73"});
    ASSERT_EQ(early.wait(5s), 2);
    EXPECT_EQ(early.err_lines(),
              std::vector<std::string>{"velmorane-cli: rFactor2 is not set up yet: run velmorane-cli "
                                       "configure \"rFactor2\" PATH/rFactor2.exe ADDRESS first"});
    EXPECT_EQ(console_lines(early), rf2_instructions());

    // Set up, but the port it sends from is another program's.
    testing::put_file(world.game.dll(), "installed");
    testing::put_file(
        world.state_file(),
        json_text({{"rFactor2", {{"config", "done"}, {"path", world.game.dll()}, {"IP", "127.0.0.73"}}}}));
    // Holds the port on all addresses. The command is ready to share the port, but sharing takes
    // both sides, so it is expected to fail once the session has started: exit code 1, not the 2
    // of a refused command.
    platform::UdpReceiver holder("0.0.0.0", 12617);
    ChildProcess cli = world.run({"sync", rf2, "127.0.0.73"}, /*sharing_port=*/true);
    ASSERT_EQ(cli.wait(5s), 1);
    EXPECT_EQ(console_lines(cli),
              concat(rf2_instructions(), {"Synchronisation en cours...", "Synchronisation INTERROMPUE!",
                                          "Synchronisation STOPPEE!", spacer}));
    // The failed session must not have sent anything to the port either.
    EXPECT_FALSE(holder.receive(100ms));
}

// F1 25 in its Proton prefix: "configure" without a file sets the game to send to this PC,
// "sync" sends the simulator F1 2019's packets for what the stand-in game sends (the player at 20
// in slot 19), "restore" gives the game's file back.
TEST(NewerGamesCommands, F1ConfiguredThenSynchronisedInFormat2019ThenRestored) {
    testing::TempFolder folder;
    const auto home = folder.path() / "home";
    const auto steam = home / ".local" / "share" / "Steam";
    // The command finds the game's file through Steam's library list, so the test builds a Steam
    // home with one library, and HOME points to it below.
    testing::make_file(steam / "steamapps" / "libraryfolders.vdf", testing::library_folders_vdf({steam}));
    const auto settings = testing::proton_user(steam, "3059520") / "Documents" / "My Games" / "F1 25" /
                          "hardwaresettings" / "hardware_settings_config.xml";
    // The Windows line endings and tabs are deliberate: the last check compares the restored file
    // with this text byte for byte.
    const std::string original =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<hardware_settings_config version=\"54\">\r\n"
        "\t<motion>\r\n\t\t<dbox enabled=\"true\" />\r\n\t\t<udp enabled=\"true\" broadcast=\"false\" "
        "ip=\"127.0.0.1\" port=\"20777\" sendRate=\"30\" format=\"2025\" yourTelemetry=\"restricted\" "
        "onlineNames=\"off\" />\r\n\t</motion>\r\n</hardware_settings_config>\r\n";
    testing::make_file(settings, original);
    const std::vector<std::pair<std::string, std::string>> environment{
        {"HOME", home.string()}, {"XDG_DATA_HOME", (folder.path() / "data").string()}};
    // Every step of this test is a new process with the same home and state folder, so what
    // "configure" records is there for "sync" and "restore".
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), VELMORANE_CLI);
        return std::make_unique<ChildProcess>(args, environment);
    };

    auto early = run({"sync", "F1 25", "127.0.0.82"});
    ASSERT_EQ(early->wait(5s), 2);
    EXPECT_EQ(early->err_lines(), std::vector<std::string>{"velmorane-cli: F1 25 is not set up yet: run velmorane-cli "
                                                           "configure \"F1 25\" PATH/hardware_settings_config.xml "
                                                           "ADDRESS first"});
    ASSERT_EQ(run({"configure", "F1 25", "127.0.0.82"})->wait(10s), 0);
    // The game now sends to 20787 at 60 a second, where the file had 20777 and 30. The command
    // listens on 20787, and the simulator gets its packets on 20777.
    EXPECT_NE(testing::bytes_of(settings.string()).find("port=\"20787\" sendRate=\"60\" format=\"2025\""),
              std::string::npos);

    platform::UdpReceiver simulator("127.0.0.82", 20777);
    auto cli = run({"sync", "F1 25", "127.0.0.82"});
    // The frames are sent once and counted exactly below, so they must not leave before the
    // session is waiting for them.
    ASSERT_TRUE(wait_for_line(*cli, "En attente de F1 25..."));
    platform::UdpSocket game = platform::UdpSocket::unbound();
    testing::f1::Frame f;
    f.player = 20;
    for (std::uint32_t n = 1; n <= 5; ++n) {
        f.frame = n;
        for (int id : {6, 0, 13}) {
            const std::string d = testing::f1::game_packet(f, id);
            game.send_to(*parse_ipv4("127.0.0.1"), 20787, d.data(), d.size());
        }
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(wait_for_line(*cli, "Synchronisation avec F1 25 REPRISE!"));
    // The simulator's socket has been open since before the session, so packets queue there
    // meanwhile. Collecting ends after 300 ms of silence.
    std::vector<std::string> received;
    while (auto d = simulator.receive(300ms)) received.push_back(d->bytes);
    cli->signal(SIGINT);
    ASSERT_EQ(cli->wait(5s), 0);
    // Three packets go in for each of the 5 frames and two come out, which makes 10. They
    // alternate between 1347 and 1343 bytes, and 1 + i / 2 gives the frame: packets 0 and 1 belong
    // to frame 1, packets 8 and 9 to frame 5.
    ASSERT_EQ(received.size(), 10u);
    for (std::size_t i = 0; i < received.size(); ++i) {
        const testing::f1::Reader2019 r(received[i]);
        EXPECT_EQ(r.size(), i % 2 ? 1343u : 1347u);
        EXPECT_EQ(r.format(), 2019);
        EXPECT_EQ(r.player(), 19);
        EXPECT_EQ(r.frame(), 1 + i / 2);
    }
    EXPECT_EQ(cli->err_lines(), (std::vector<std::string>{"lamp: yellow", "lamp: green", "lamp: red"}));

    ASSERT_EQ(run({"restore", "F1 25"})->wait(5s), 0);
    EXPECT_EQ(testing::bytes_of(settings.string()), original);
}

#ifdef VELMORANE_WINDOW
// The window started with a game and an address synchronises at once; when it closes (here
// once it has drawn its picture), the process ends without waiting for the worker and without
// the stop lines.
// A stand-in game under a real game's executable name: a copy of the stand-in rFactor 2 told to
// publish nothing, which only runs.
class NamedGameProcess {
public:
    explicit NamedGameProcess(const std::string& file_name) : process_(copied(folder_ / file_name)) {}
    // SIGKILL can't be caught, so this is a game that dies without tidying up. The wait lets the
    // process be gone before the test goes on.
    void end() {
        process_.signal(SIGKILL);
        process_.wait(5s);
    }

private:
    // Static because it runs while the object is still being built: the copy has to exist before
    // the process can start from it.
    static std::vector<std::string> copied(const std::string& program) {
        std::filesystem::copy_file(testing::built::rf2_game, program);
        return {program, "--no-plugin"};
    }

    // Declared before the process, which is started from a file in it. Destruction goes the other
    // way round, so the process goes before its folder.
    testing::TempFolder folder_;
    ChildProcess process_;
};

TEST(WatchCommand, RunsTheSessionOfTheGameThatRunsFromItsStartToItsEnd) {
    Game game("Local\\acpmf_physics", acc_page_size);
    game.run([&](std::int32_t n) { put_i32(game.at(0), n); });
    platform::UdpReceiver simulator("127.0.0.112", 9996);
    ChildProcess cli({VELMORANE_CLI, "watch", "127.0.0.112"});
    // The page is there and changing, which is enough for "sync", but "watch" goes by the running
    // program and must stay silent.
    EXPECT_TRUE(receive_for(simulator, 2500ms).empty());  // a page, but no game

    NamedGameProcess competizione("AC2-Win64-Shipping.exe");
    ASSERT_TRUE(wait_for_line(cli, "Synchronisation avec Assetto Corsa Competizione REUSSIE!"));
    const auto datagrams = receive_for(simulator, 300ms);
    ASSERT_FALSE(datagrams.empty());
    EXPECT_EQ(datagrams.front().size(), 772u);
    // The page goes on changing after this, so what stops the session is the end of the program
    // and nothing in the page.
    competizione.end();
    ASSERT_TRUE(wait_for_line(cli, "Synchronisation STOPPEE!"));
    // The session has already stopped, so the signal ends the watching itself. No second stop line
    // and no second red lamp may come from it.
    cli.signal(SIGINT);
    ASSERT_EQ(cli.wait(5s), 0);

    EXPECT_EQ(console_lines(cli), concat(greeting(acc), {"Synchronisation en cours...",
                                                         "Synchronisation avec Assetto Corsa Competizione REUSSIE!",
                                                         "Synchronisation STOPPEE!", spacer}));
    EXPECT_EQ(cli.err_lines(), (std::vector<std::string>{"lamp: green", "lamp: red"}));
}

TEST(WatchCommand, EndsAfterItsSecondsAndRefusesWhatThePanelWouldNot) {
    // A fraction of a second is accepted. No game runs, so no session starts and the lamp stays
    // unmentioned.
    ChildProcess timed({VELMORANE_CLI, "watch", "127.0.0.112", "--seconds", "0.5"});
    ASSERT_EQ(timed.wait(5s), 0);
    EXPECT_TRUE(timed.err_lines().empty());

    const std::vector<std::string> cases[] = {
        {}, {"192.168.1.2"}, {"127.0.0.112", "127.0.0.113"}, {"127.0.0.112", "--seconds", "0"}};
    for (const auto& arguments : cases) {
        std::vector<std::string> argv{VELMORANE_CLI, "watch"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildProcess cli(argv);
        // The number of arguments tells the cases apart in a failure message: they have 0, 1, 2
        // and 3.
        EXPECT_EQ(cli.wait(5s), 2) << arguments.size();
        EXPECT_TRUE(cli.out_lines().empty());
    }
}

TEST(WindowProgram, SynchronisesFromTheCommandLineAndEndsAtOnceWhenClosed) {
    Game game("Local\\acpmf_physics", acc_page_size);
    put_i32(game.at(0), 5);
    platform::UdpReceiver simulator("127.0.0.48", 9996);
    const auto folder = std::filesystem::temp_directory_path() / ("velmorane_window_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    {
        // The inner block ends the process object before the folder it writes to is removed. The
        // offscreen platform lets Qt run without a display.
        ChildProcess window({VELMORANE_WINDOW, acc, "127.0.0.48"},
                            {{"QT_QPA_PLATFORM", "offscreen"},
                             {"XDG_DATA_HOME", folder.string()},
                             {"VELMORANE_SCREENSHOT", (folder / "window.png").string()}});
        const auto datagrams = receive_for(simulator, 1000ms);
        ASSERT_EQ(window.wait(10s), 0);
        // Empties the queue of what was sent while the window was still open, so that a datagram
        // in the next 300 ms could come from nothing but a worker that is still running.
        while (simulator.receive(1ms)) {
        }
        EXPECT_FALSE(simulator.receive(300ms));  // the worker ended with the process

        ASSERT_GT(datagrams.size(), 50u);
        for (const auto& d : datagrams) EXPECT_EQ(d.size(), 772u);
        const auto out = window.out_lines();
        EXPECT_NE(std::find(out.begin(), out.end(), "SYNC ACC"), out.end());
        // The stop line is missing on purpose: closing ends the process without the orderly stop
        // that "sync" goes through.
        EXPECT_EQ(std::find(out.begin(), out.end(), "stop sync acc"), out.end());
    }
    std::filesystem::remove_all(folder);
}

// A second start of the same program hands its command line to the first, which applies it, and
// ends with exit code 0; the first one runs on.
TEST(WindowProgram, ASecondStartHandsItsCommandLineToTheFirst) {
    testing::TempFolder folder;
    const std::vector<std::pair<std::string, std::string>> environment{{"QT_QPA_PLATFORM", "offscreen"},
                                                                       {"XDG_DATA_HOME", folder.path().string()}};
    ChildProcess first({VELMORANE_WINDOW}, environment);
    // This diagnostic shows that the window is being built. The second program below must not
    // print it.
    ASSERT_TRUE(wait_for_line(first, "INIT BOTTOM LAYOUT"));
    std::this_thread::sleep_for(200ms);  // past its start: the channel is taken before the window is built

    ChildProcess second({VELMORANE_WINDOW, "DiRT 4", "192.168.1.52"}, environment);
    EXPECT_EQ(second.wait(10s), 0);
    EXPECT_TRUE(wait_for_line(first, "Game = 5"));  // the first one chose the game
    const auto out = second.out_lines();
    EXPECT_EQ(std::find(out.begin(), out.end(), "INIT BOTTOM LAYOUT"), out.end());  // no window of its own
    // A wait of zero asks whether the process has ended: no exit code means that the first program
    // is still running after taking over the command line.
    EXPECT_FALSE(first.wait(0ms));

    first.signal(SIGTERM);
    first.wait(5s);
    // If the channel outlived its owner, this start would hand its command line to nobody and open
    // no window.
    ChildProcess alone({VELMORANE_WINDOW}, environment);  // the channel went with the first
    EXPECT_TRUE(wait_for_line(alone, "INIT BOTTOM LAYOUT"));
}
#endif

}  // namespace
}  // namespace velmorane::sync
