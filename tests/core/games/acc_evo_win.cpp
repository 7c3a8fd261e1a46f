// EVO's page under the game's own name, "Local\acevo_pmf_physics", as Windows names mappings.
#include <gtest/gtest.h>

#include "core/games/acc/evo.h"
#include "core/sync/bytes.h"

namespace velmorane::sync {
namespace {

TEST(EvoBridgeWindows, ReadsThePageTheGamePublishesUnderItsName) {
    // The game's side: a paging-file mapping of 800 bytes under the game's name.
    auto game =
        platform::SharedMemory::open("Local\\acevo_pmf_physics", 800, platform::SharedMemory::Access::read_write);
    put_i32(game.data(), 3);              // packetId
    put_f32(game.data() + 212, 0.25f);    // pitch
    put_f32(game.data() + 716, 1500.0f);  // brake torque, front left
    EvoBridge bridge;
    const Datagram d = bridge.read();
    ASSERT_EQ(d.size, 772u);
    EXPECT_EQ(get_f32(d.data + 4 * 81), 3.0f);
    EXPECT_EQ(get_f32(d.data + 4 * 88), 0.25f);
    EXPECT_EQ(get_f32(d.data + 4 * 21), 0.0f);
    EXPECT_FALSE(bridge.holds_old_page());
}

}  // namespace
}  // namespace velmorane::sync
