#include <gtest/gtest.h>

#include "core/games/acc/rally.h"
#include "core/sync/bytes.h"
#include "support/sync_test_support.h"

namespace velmorane::sync {
namespace {

using testing::bytes;
using testing::count;
using testing::FakeHost;
using testing::GamePage;
using testing::receive;
using testing::wait_until;

float value(const Datagram& d, std::size_t index) { return get_f32(d.data + 4 * index); }

// Rally's page at the sizes the family's games give it: Competizione's first values, the rest of
// the datagram 0.
TEST(RallyBridge, ReadsThePageAsFarAsItGoesFrom580Bytes) {
    struct Case {
        std::size_t page_size;
        std::size_t last_offset;   // the page's last value
        std::size_t last_index;    // its datagram index
        std::size_t beyond_index;  // the datagram index of the value right after the page's end
    };
    const Case cases[] = {
        {580, 576, 75, 0},     // localVelocityZ; P2PActivation
        {712, 708, 160, 176},  // tyreTemp4; waterTemp
        {800, 768, 44, 44},    // discLifeRR, scaled; none beyond
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page_size);
        GamePage game(c.page_size);
        put_i32(game.at(0), 4);          // packetId
        put_i32(game.at(20), 6500);      // rpm
        put_f32(game.at(48), -0.5f);     // accG, second axis
        put_f32(game.at(216), 0.0625f);  // roll
        put_f32(game.at(c.last_offset), 72.0f);
        RallyBridge bridge(game.name);
        const Datagram d = bridge.read();
        ASSERT_EQ(d.size, 772u);
        EXPECT_EQ(value(d, 81), 4.0f);
        EXPECT_EQ(value(d, 94), 6500.0f);
        EXPECT_EQ(value(d, 13), -0.5f);
        EXPECT_EQ(value(d, 93), 0.0625f);
        const float last = c.page_size == 800 ? float(72.0 / 360.0) : 72.0f;
        EXPECT_EQ(value(d, c.last_index), last);
        for (std::size_t i = 0; i < 193; ++i) {
            if (i == 81 || i == 94 || i == 13 || i == 93 || i == c.last_index) continue;
            EXPECT_EQ(value(d, i), 0.0f) << i;
        }
        if (c.beyond_index != c.last_index) {
            EXPECT_EQ(value(d, c.beyond_index), 0.0f);
        }

        put_i32(game.at(0), 0);
        EXPECT_FALSE(bridge.read());
    }

    // Shorter than Assetto Corsa's page: not yet published, where the system tells a page's size
    // exactly (Windows gives whole pages of memory).
    GamePage game(400);
    put_i32(game.at(0), 4);
    if (platform::SharedMemory::open_existing(game.name)->size() == 400) {
        RallyBridge bridge(game.name);
        EXPECT_FALSE(bridge.read());
    }
}

TEST(RallyBridge, SessionSaysTheGamesNameAndSendsToPort9996) {
    GamePage game(580);
    platform::UdpReceiver simulator("127.0.0.28", 9996);
    FakeHost host;
    Session session(host, std::make_shared<RallyBridge>(game.name));
    const std::string waiting = "En attente d'Assetto Corsa Rally...";
    const std::string resumed = "Synchronisation avec Assetto Corsa Rally REPRISE!";

    session.sync_mgr("127.0.0.28");
    ASSERT_TRUE(wait_until([&] { return count(host, waiting) == 1; }));
    put_i32(game.at(0), 2);
    put_f32(game.at(208), 1.5f);  // heading
    ASSERT_TRUE(wait_until([&] { return count(host, resumed) == 1; }));
    const auto datagrams = receive(simulator, 1);
    ASSERT_EQ(datagrams.size(), 1u);
    ASSERT_EQ(datagrams[0].size(), 772u);
    EXPECT_EQ(get_f32(bytes(datagrams[0]) + 4 * 81), 2.0f);
    EXPECT_EQ(get_f32(bytes(datagrams[0]) + 4 * 65), 1.5f);
    session.sync_mgr("127.0.0.28");
    EXPECT_EQ(host.snapshot_lines(), (std::vector<std::string>{"Synchronisation en cours...", waiting, resumed,
                                                               "Synchronisation STOPPEE!", spacer}));
}

}  // namespace
}  // namespace velmorane::sync
