// velmorane-cli sync and listen as programs: the test publishes the game's page under its real
// name, receives the datagrams on a loopback address of its own, and reads the console lines
// (standard output) and the lamp (standard error).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "core/console.h"
#include "core/platform/shared_memory.h"
#include "core/platform/udp.h"
#include "core/sync/bytes.h"
#include "core/sync/datagrams.h"
#include "e2e/child_process.h"

namespace velmorane::sync {
namespace {

using namespace std::chrono_literals;
using platform::SharedMemory;
using testing::ChildProcess;

const std::string acc = "Assetto Corsa Competizione";
const std::string r3e = "RaceRoom Racing Experience";

// Standard output also carries the diagnostics; the console lines are the others.
std::vector<std::string> console_lines(const ChildProcess& cli) {
    static const std::set<std::string> diagnostics{
        "INIT ACC FUNC", "SYNC ACC", "Waiting For Assetto Corsa Competizione...", "stop sync acc",
        "SYNC R3e",      "UserWarning : Waiting For r3e...",                "stop sync r3e",
    };
    std::vector<std::string> out;
    for (auto& line : cli.out_lines())
        if (!diagnostics.count(line)) out.push_back(line);
    return out;
}

std::vector<std::string> greeting(const std::string& game) {
    return {"Pour " + game + ", appuyez sur le bouton \"Synchroniser\".",
            "Le Configurateur Velmorane doit rester en synchronisation tout au long de votre session",
            "pour que votre simulateur Velmorane fonctionne.", "Bonne route :)", spacer};
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool wait_for_line(const ChildProcess& cli, const std::string& line, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        const auto lines = cli.out_lines();
        if (std::find(lines.begin(), lines.end(), line) != lines.end()) return true;
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

ChildProcess sync_cli(const std::string& game, const std::string& address, std::vector<std::string> more = {}) {
    std::vector<std::string> argv{VELMORANE_CLI, "sync", game, address};
    argv.insert(argv.end(), more.begin(), more.end());
    return ChildProcess(argv);
}

// The game: publishes its page under its real name, removed before and after, and rewrites
// it from a thread of its own as a running game does.
class Game {
public:
    Game(std::string name, std::size_t size) : name_(std::move(name)) {
        SharedMemory::remove(name_);
        page_.emplace(SharedMemory::open(name_, size, SharedMemory::Access::read_write));
    }
    ~Game() {
        stop_updates();
        page_.reset();
        SharedMemory::remove(name_);
    }
    std::byte* at(std::size_t offset) { return page_->data() + offset; }

    // Calls `update` with a counter every 3 ms.
    void run(std::function<void(std::int32_t)> update) {
        updater_ = std::thread([this, update] {
            for (std::int32_t n = 1; !stop_; ++n) {
                update(n);
                std::this_thread::sleep_for(3ms);
            }
        });
    }
    void stop_updates() {
        stop_ = true;
        if (updater_.joinable()) updater_.join();
    }

private:
    std::string name_;
    std::optional<SharedMemory> page_;
    std::atomic<bool> stop_{false};
    std::thread updater_;
};

std::vector<std::string> receive_for(platform::UdpReceiver& simulator, std::chrono::milliseconds duration) {
    std::vector<std::string> out;
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end)
        if (auto d = simulator.receive(100ms)) out.push_back(std::move(d->bytes));
    return out;
}

const std::byte* bytes(const std::string& datagram) { return reinterpret_cast<const std::byte*>(datagram.data()); }

TEST(SyncCommand, AccAbsentThenPublishingUntilInterrupted) {
    Game game("Local\\acpmf_physics", acc_page_size);
    platform::UdpReceiver simulator("127.0.0.41", 9996);
    ChildProcess cli = sync_cli(acc, "127.0.0.41");

    ASSERT_TRUE(wait_for_line(cli, "En attente d'Assetto Corsa Competizione..."));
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

    ASSERT_GT(datagrams.size(), 20u);
    float last_packet = 0;
    for (const auto& d : datagrams) {
        ASSERT_EQ(d.size(), 772u);
        EXPECT_EQ(get_f32(bytes(d) + 4 * 103), 120.5f);  // speed
        EXPECT_EQ(get_f32(bytes(d) + 4 * 64), 4.0f);     // gear
        EXPECT_EQ(get_f32(bytes(d) + 4 * 181), 10.0f);   // wheelLoadFL, scaled
        const float packet = get_f32(bytes(d) + 4 * 81);
        EXPECT_GE(packet, last_packet);
        last_packet = packet;
    }
    EXPECT_GT(last_packet, get_f32(bytes(datagrams.front()) + 4 * 81));  // fresh samples

    EXPECT_EQ(console_lines(cli), concat(greeting(acc), {"Synchronisation en cours...",
                                                         "En attente d'Assetto Corsa Competizione...",
                                                         "Synchronisation avec Assetto Corsa Competizione REPRISE!",
                                                         "Synchronisation STOPPEE!", spacer}));
    EXPECT_EQ(cli.err_lines(), (std::vector<std::string>{"lamp: yellow", "lamp: green", "lamp: red"}));
}

TEST(SyncCommand, AccRunningAtStartForOneSecond) {
    Game game("Local\\acpmf_physics", acc_page_size);
    put_i32(game.at(0), 7);
    platform::UdpReceiver simulator("127.0.0.42", 9996);
    ChildProcess cli = sync_cli(acc, "127.0.0.42", {"--seconds", "1"});
    const auto datagrams = receive_for(simulator, 1500ms);
    ASSERT_EQ(cli.wait(5s), 0);

    // About 200 a second; the machine may be busy.
    EXPECT_GT(datagrams.size(), 100u);
    EXPECT_LT(datagrams.size(), 260u);
    for (const auto& d : datagrams) EXPECT_EQ(get_f32(bytes(d) + 4 * 81), 7.0f);
    EXPECT_EQ(console_lines(cli),
              concat(greeting(acc), {"Synchronisation en cours...",
                                     "Synchronisation avec Assetto Corsa Competizione REUSSIE!",
                                     "Synchronisation STOPPEE!", spacer}));
    EXPECT_EQ(cli.err_lines(), (std::vector<std::string>{"lamp: green", "lamp: red"}));
}

TEST(SyncCommand, RaceRoomRecordUntilTerminated) {
    Game game("Local\\$R3E", r3e_page_size);
    put_i32(game.at(0), 2);
    put_i32(game.at(4), 14);
    put_i32(game.at(16), 1);                  // GamePaused
    put_i32(game.at(1352), -1);               // Gear
    put_i32(game.at(1460), 900);              // SteerLockDegrees
    put_u64(game.at(48), 0x400921FB54442D18);  // Player.PositionX
    platform::UdpReceiver simulator("127.0.0.44", 17035);
    ChildProcess cli = sync_cli(r3e, "127.0.0.44");
    ASSERT_TRUE(wait_for_line(cli, "Synchronisation avec RaceRoom Racing Experience REUSSIE!"));
    const auto datagrams = receive_for(simulator, 500ms);
    cli.signal(SIGTERM);
    ASSERT_EQ(cli.wait(5s), 0);

    ASSERT_GT(datagrams.size(), 20u);
    for (const auto& d : datagrams) {
        ASSERT_EQ(d.size(), 364u);
        EXPECT_EQ(get_u32(bytes(d) + 8), 1u);
        EXPECT_EQ(get_u32(bytes(d) + 44), 0xFFFFFFFFu);
        EXPECT_EQ(get_f32(bytes(d) + 40), 900.0f);
        EXPECT_EQ(get_u64(bytes(d) + 100), 0x400921FB54442D18u);
    }
    EXPECT_EQ(console_lines(cli), concat(greeting(r3e), {"Synchronisation en cours...",
                                                         "Synchronisation avec RaceRoom Racing Experience REUSSIE!",
                                                         "Synchronisation STOPPEE!", spacer}));
    EXPECT_EQ(cli.err_lines(), (std::vector<std::string>{"lamp: green", "lamp: red"}));
}

TEST(SyncCommand, RefusesWhatThePanelWouldNotStart) {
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
        ASSERT_EQ(cli.wait(5s), 2);
        EXPECT_EQ(cli.err_lines(), std::vector<std::string>{c.message});
    }
}

TEST(ListenCommand, ShowsRateSizesAndValuesOfWhatArrives) {
    Game game("Local\\acpmf_physics", acc_page_size);
    put_i32(game.at(0), 9);
    put_f32(game.at(28), 88.25f);  // speed
    ChildProcess listener({VELMORANE_CLI, "listen", "--bind", "127.0.0.46", "--port", "9996", "--port", "17035",
                           "--seconds", "3"});
    std::this_thread::sleep_for(300ms);
    ChildProcess cli = sync_cli(acc, "127.0.0.46", {"--seconds", "2"});
    ASSERT_EQ(cli.wait(5s), 0);
    ASSERT_EQ(listener.wait(5s), 0);

    const auto lines = listener.out_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Listening on 127.0.0.46, ports 9996 17035");
    const auto full_second = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("9996: ", 0) == 0 && l.find(", 772 bytes x") != std::string::npos;
    });
    ASSERT_NE(full_second, lines.end());
    EXPECT_NE(full_second->find(" | Assetto Corsa Competizione: packetId=9 gear=0 rpm=0 speed=88.25 "),
              std::string::npos)
        << *full_second;
    for (const auto& l : lines) EXPECT_EQ(l.rfind("17035: ", 0), std::string::npos) << l;
}

#ifdef VELMORANE_WINDOW
// The window started with a game and an address synchronises at once; when it closes (here
// once it has drawn its picture), the process ends without waiting for the worker and without
// the stop lines.
TEST(WindowProgram, SynchronisesFromTheCommandLineAndEndsAtOnceWhenClosed) {
    Game game("Local\\acpmf_physics", acc_page_size);
    put_i32(game.at(0), 5);
    platform::UdpReceiver simulator("127.0.0.48", 9996);
    const auto folder = std::filesystem::temp_directory_path() / ("velmorane_window_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    {
        ChildProcess window({VELMORANE_WINDOW, acc, "127.0.0.48"},
                            {{"QT_QPA_PLATFORM", "offscreen"},
                             {"XDG_DATA_HOME", folder.string()},
                             {"VELMORANE_SCREENSHOT", (folder / "window.png").string()}});
        const auto datagrams = receive_for(simulator, 1000ms);
        ASSERT_EQ(window.wait(10s), 0);
        while (simulator.receive(1ms)) {
        }
        EXPECT_FALSE(simulator.receive(300ms));  // the worker ended with the process

        ASSERT_GT(datagrams.size(), 50u);
        for (const auto& d : datagrams) EXPECT_EQ(d.size(), 772u);
        const auto out = window.out_lines();
        EXPECT_NE(std::find(out.begin(), out.end(), "SYNC ACC"), out.end());
        EXPECT_EQ(std::find(out.begin(), out.end(), "stop sync acc"), out.end());
    }
    std::filesystem::remove_all(folder);
}
#endif

}  // namespace
}  // namespace velmorane::sync
