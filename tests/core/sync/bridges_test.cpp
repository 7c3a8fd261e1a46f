#include <gtest/gtest.h>


#include "core/catalogue.h"
#include "core/console.h"
#include "core/game_switch.h"
#include "core/platform/shared_memory.h"
#include "core/sync/acc.h"
#include "core/sync/bytes.h"
#include "core/platform/udp.h"
#include "core/sync/r3e.h"
#include "core/platform/unique_name.h"
#include "sync_test_support.h"

namespace velmorane::sync {
namespace {

using namespace std::chrono_literals;
using platform::SharedMemory;
using testing::FakeHost;
using testing::wait_until;

// The game's side of a page, under a name of the test's own, removed afterwards.
class GamePage {
public:
    explicit GamePage(std::size_t size)
        : name(testing::unique_name("Local\\velmorane_test_page")),
          memory_(SharedMemory::open(name, size, SharedMemory::Access::read_write)) {}
    ~GamePage() { SharedMemory::remove(name); }
    std::byte* at(std::size_t offset) { return memory_.data() + offset; }

    const std::string name;

private:
    SharedMemory memory_;
};

std::size_t count(FakeHost& h, const std::string& line) {
    const auto lines = h.snapshot_lines();
    return std::size_t(std::count(lines.begin(), lines.end(), line));
}

std::vector<std::string> receive(platform::UdpReceiver& receiver, std::size_t wanted) {
    std::vector<std::string> out;
    while (out.size() < wanted) {
        auto d = receiver.receive(5s);
        if (!d) break;
        out.push_back(std::move(d->bytes));
    }
    return out;
}

const std::byte* bytes(const std::string& datagram) { return reinterpret_cast<const std::byte*>(datagram.data()); }

// --- Assetto Corsa Competizione -------------------------------------------------------------

TEST(AccBridge, SendsOnlyWhilePacketIdIsNonZero) {
    GamePage game(acc_page_size);
    AccBridge bridge(game.name);
    EXPECT_FALSE(bridge.read());

    put_i32(game.at(0), 7);
    put_f32(game.at(72), 720.0f);  // wheelLoadFL
    const Datagram d = bridge.read();
    ASSERT_EQ(d.size, 772u);
    EXPECT_EQ(get_f32(d.data + 4 * 81), 7.0f);
    EXPECT_EQ(get_f32(d.data + 4 * 181), 2.0f);

    put_i32(game.at(0), 0);
    EXPECT_FALSE(bridge.read());
}

TEST(AccBridge, SessionWaitsForTheGameThenResumesAndWaitsAgain) {
    GamePage game(acc_page_size);
    platform::UdpReceiver simulator("127.0.0.21", 9996);
    FakeHost host;
    auto bridge = std::make_shared<AccBridge>(game.name);
    Session session(host, bridge);
    const std::string waiting = "En attente d'Assetto Corsa Competizione...";
    const std::string resumed = "Synchronisation avec Assetto Corsa Competizione REPRISE!";

    session.sync_mgr("127.0.0.21");
    ASSERT_TRUE(wait_until([&] { return count(host, waiting) == 1; }));
    put_i32(game.at(0), 1);
    put_f32(game.at(208), -1.5f);  // heading
    ASSERT_TRUE(wait_until([&] { return count(host, resumed) == 1; }));
    const auto datagrams = receive(simulator, 1);
    ASSERT_EQ(datagrams.size(), 1u);
    ASSERT_EQ(datagrams[0].size(), 772u);
    EXPECT_EQ(get_f32(bytes(datagrams[0]) + 4 * 81), 1.0f);
    EXPECT_EQ(get_f32(bytes(datagrams[0]) + 4 * 65), -1.5f);

    put_i32(game.at(0), 0);
    ASSERT_TRUE(wait_until([&] { return count(host, waiting) == 2; }));
    session.sync_mgr("127.0.0.21");
    EXPECT_EQ(host.snapshot_lines(), (std::vector<std::string>{"Synchronisation en cours...", waiting, resumed,
                                                               waiting, "Synchronisation STOPPEE!", spacer}));
    EXPECT_FALSE(bridge->holds_page());
}

// --- RaceRoom -------------------------------------------------------------------------------

TEST(R3eBridge, SendsOnlyWhenBothVersionFieldsAreNonZero) {
    GamePage game(r3e_page_size);
    R3eBridge bridge(game.name);
    EXPECT_FALSE(bridge.read());

    put_i32(game.at(0), 2);
    EXPECT_FALSE(bridge.read());

    put_i32(game.at(4), 14);
    put_i32(game.at(1352), -1);  // Gear
    const Datagram d = bridge.read();
    ASSERT_EQ(d.size, 364u);
    EXPECT_EQ(get_u32(d.data + 4), 14u);
    EXPECT_EQ(get_u32(d.data + 44), 0xFFFFFFFFu);
}

TEST(R3eBridge, SessionWaitsForTheGameThenSendsTheRecord) {
    GamePage game(r3e_page_size);
    platform::UdpReceiver simulator("127.0.0.22", 17035);
    FakeHost host;
    Session session(host, std::make_shared<R3eBridge>(game.name));
    const std::string waiting = "En attente d'RaceRoom Racing Experience...";
    const std::string resumed = "Synchronisation avec RaceRoom Racing Experience REPRISE!";

    session.sync_mgr("127.0.0.22");
    ASSERT_TRUE(wait_until([&] { return count(host, waiting) == 1; }));
    put_i32(game.at(0), 2);
    put_i32(game.at(4), 14);
    put_f64(game.at(48), 123.25);  // Player.PositionX
    ASSERT_TRUE(wait_until([&] { return count(host, resumed) == 1; }));
    const auto datagrams = receive(simulator, 3);
    session.sync_mgr("127.0.0.22");

    ASSERT_EQ(datagrams.size(), 3u);
    for (const auto& d : datagrams) {
        ASSERT_EQ(d.size(), 364u);
        EXPECT_EQ(get_f64(bytes(d) + 100), 123.25);
    }
    EXPECT_EQ(host.snapshot_lines(), (std::vector<std::string>{"Synchronisation en cours...", waiting, resumed,
                                                               "Synchronisation STOPPEE!", spacer}));
}

TEST(R3eBridge, APageThatCannotBeMappedWholeEndsTheSession) {
    // A mapping of that name already exists, one memory page long: a tenth of the page.
    GamePage game(4096);
    FakeHost host;
    Session session(host, std::make_shared<R3eBridge>(game.name));
    session.sync_mgr("127.0.0.22");
    ASSERT_TRUE(wait_until([&] { return count(host, "Synchronisation INTERROMPUE!") == 1; }));
    EXPECT_TRUE(session.running());
    session.sync_mgr("127.0.0.22");
    EXPECT_FALSE(session.running());
}

// --- The adapters -----------------------------------------------------------------------------

TEST(SyncAdapters, ChoosingTheGameGreetsAndPreparesAStoppedSession) {
    const struct {
        const char* game;
        const char* first_line;
    } cases[] = {
        {"Assetto Corsa Competizione",
         "Pour Assetto Corsa Competizione, appuyez sur le bouton \"Synchroniser\"."},
        {"RaceRoom Racing Experience",
         "Pour RaceRoom Racing Experience, appuyez sur le bouton \"Synchroniser\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game);
        FakeHost host;
        host.state().setup_file = "C:/x.xml";
        refresh_game(host, c.game);
        EXPECT_EQ(host.state().method, "sync");
        EXPECT_FALSE(host.state().setup_file);
        auto* adapter = dynamic_cast<SyncAdapter*>(host.state().core.get());
        ASSERT_NE(adapter, nullptr);
        EXPECT_FALSE(adapter->session().running());
        EXPECT_EQ(adapter->session().status(), Status::stopped);
        EXPECT_EQ(host.snapshot_lines(),
                  (std::vector<std::string>{
                      c.first_line,
                      "Le Configurateur Velmorane doit rester en synchronisation tout au long de votre session",
                      "pour que votre simulateur Velmorane fonctionne.", "Bonne route :)", spacer}));

        host.lines.clear();
        adapter->alert_msg();
        EXPECT_EQ(host.snapshot_lines(),
                  (std::vector<std::string>{
                      "Veuillez s\u00e9lectionner le fichier de configuration \u00e0 modifier.",
                      "Appuyez sur \"Rechercher\", et s\u00e9lectionner le fichier suivant:",
                      "\"hardware_settings_config.xml\"", spacer}));
    }
}

}  // namespace
}  // namespace velmorane::sync
