// What every bridge that reads a game's page does with the page itself: it never creates it,
// waits while it is absent or too small, and picks it up once the game publishes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/games/acc/acc.h"
#include "core/games/acc/evo.h"
#include "core/games/acc/rally.h"
#include "core/games/raceroom/raceroom.h"
#include "core/sync/bytes.h"
#include "support/sync_test_support.h"

namespace velmorane::sync {
namespace {

using namespace std::chrono_literals;
using platform::SharedMemory;
using testing::count;
using testing::FakeHost;
using testing::unique_name;
using testing::wait_until;

// One row per bridge; every test below runs once for each row, so a new bridge needs only a new
// row.
struct PageGame {
    const char* game;
    const char* label;      // the test's name
    const char* address;    // the stand-in simulator's, one per port and game
    std::size_t page_size;  // as the game publishes it
    // May differ from page_size: Assetto Corsa EVO publishes 800 bytes here while its bridge needs
    // acc_page_size. Only the small-page test uses it, to decide whether to skip.
    std::size_t needed;     // what the bridge reads
    std::function<std::shared_ptr<Bridge>(const std::string& page_name)> bridge;
    std::function<void(std::byte* page)> publish;  // a sample that the bridge sends
};

const PageGame page_games[] = {
    {"Assetto Corsa Competizione", "Acc", "127.0.0.23", acc_page_size, acc_page_size,
     [](const std::string& name) { return std::make_shared<AccBridge>(name); },
     [](std::byte* page) { put_i32(page, 12); }},
    {"Assetto Corsa EVO", "AcEvo", "127.0.0.29", 800, acc_page_size,
     [](const std::string& name) {
         // The second page name is unique and never created by these tests, so the first page is
         // the only one this bridge can find.
         return std::make_shared<EvoBridge>(name, unique_name("Local\\velmorane_test_absent"));
     },
     [](std::byte* page) { put_i32(page, 12); }},
    {"Assetto Corsa Rally", "AcRally", "127.0.0.30", 580, 580,
     [](const std::string& name) { return std::make_shared<RallyBridge>(name); },
     [](std::byte* page) { put_i32(page, 12); }},
    {"RaceRoom Racing Experience", "RaceRoom", "127.0.0.23", r3e_page_size, r3e_sample_size,
     [](const std::string& name) { return std::make_shared<R3eBridge>(name); },
     [](std::byte* page) {
         // This row fills two fields, at bytes 0 and 4, where the others need only the first.
         put_i32(page, 2);
         put_i32(page + 4, 14);
     }},
};

// GoogleTest finds this by argument-dependent lookup and prints the game's name in failures
// instead of the raw bytes of the struct.
void PrintTo(const PageGame& game, std::ostream* out) { *out << game.game; }

class GamePages : public ::testing::TestWithParam<PageGame> {
protected:
    const std::string name = unique_name("Local\\velmorane_test_page");
    void TearDown() override { SharedMemory::remove(name); }
    // Opens without creating, so asking does not itself bring the page into being. The handle is
    // dropped at once and does not keep the page alive.
    bool page_exists() const { return SharedMemory::open_existing(name).has_value(); }
};

TEST_P(GamePages, AnAbsentPageIsWaitedForAndNeverCreated) {
    const auto bridge = GetParam().bridge(name);
    EXPECT_FALSE(bridge->read());
    // The second read would find the page if the first had created it.
    EXPECT_FALSE(bridge->read());
    EXPECT_FALSE(page_exists());
}

TEST_P(GamePages, APageSmallerThanTheBridgeReadsIsWaitedFor) {
    auto game = SharedMemory::open(name, 64, SharedMemory::Access::read_write);
    // The size is asked of a second opener, as the bridge would see it. Where 64 bytes are rounded
    // up to 4096, a bridge that needs 580 would find enough, and the case cannot be made.
    if (SharedMemory::open_existing(name)->size() >= GetParam().needed)
        GTEST_SKIP() << "this system gives every mapping whole pages of memory";
    // A valid sample is in place, so the size alone explains the empty read.
    GetParam().publish(game.data());
    const auto bridge = GetParam().bridge(name);
    EXPECT_FALSE(bridge->read());
}

TEST_P(GamePages, TheSessionWaitsWithoutCreatingThePageThenTakesTheGamesPage) {
    const PageGame& game = GetParam();
    const auto bridge = game.bridge(name);
    const SessionTexts texts = bridge->texts();
    // Bound before the session starts, so the first datagram already has a receiver.
    platform::UdpReceiver simulator(game.address, bridge->port());
    FakeHost host;
    Session session(host, bridge);
    session.sync_mgr(game.address);
    ASSERT_TRUE(wait_until([&] { return count(host, texts.waiting_line) == 1; }));
    // The waiting line proves that the worker has already looked for the page, so a page created
    // by that look would show here.
    EXPECT_FALSE(page_exists());

    // The game arrives while the worker is already waiting: the same session has to pick the page
    // up without a new press.
    auto page = SharedMemory::open(name, game.page_size, SharedMemory::Access::read_write);
    game.publish(page.data());
    ASSERT_TRUE(wait_until([&] { return count(host, texts.resumed_line) == 1; }));
    EXPECT_TRUE(simulator.receive(5s));
    session.sync_mgr(game.address);
    EXPECT_EQ(count(host, "Synchronisation INTERROMPUE!"), 0u);
}

// The label ends each test's name. GoogleTest accepts only letters, digits and underscores there,
// so the game's name with its spaces would not do.
INSTANTIATE_TEST_SUITE_P(Bridges, GamePages, ::testing::ValuesIn(page_games),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace velmorane::sync
