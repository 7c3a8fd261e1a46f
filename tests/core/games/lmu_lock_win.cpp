// Le Mans Ultimate on Windows: the bridge reads the game's page under the game's lock, with the
// lock's state, its event and the update event made by the test as the game makes them.
#include <gtest/gtest.h>

#include <thread>

#include "core/games/rfactor2/lmu.h"
#include "core/platform/named_event.h"
#include "core/sync/bytes.h"
#include "support/unique_name.h"

namespace velmorane::sync {
namespace {

using namespace std::chrono_literals;

// The game's names with a stem of the test's own.
LmuNames unique_names() {
    const std::string stem = testing::unique_name("velmorane_test_LMU");
    LmuNames names;
    names.data = stem + "_Data";
    names.data_event = stem + "_Data_Event";
    names.hold_event = stem + "_Data_HoldEvent";
    names.ready_event = stem + "_Data_DataEvent";
    names.lock_data = stem + "_SharedMemoryLockData";
    names.lock_event = stem + "_SharedMemoryLockEvent";
    return names;
}

class LmuLockWindows : public ::testing::Test {
protected:
    // The game's page with three cars, the player's the second: its mID 8, clock at 3 s.
    void publish() {
        std::byte* p = page.data();
        put_i32(p + 64, 1);            // generic.gameVersion
        p[1632 + 108] = std::byte{4};  // mGamePhase
        put_i32(p + 1632 + 104, 3);    // mNumVehicles
        for (std::size_t k = 0; k < 3; ++k) put_i32(p + 2192 + k * 584, std::int32_t(7 + k));
        p[2192 + 584 + 196] = std::byte{1};  // mIsPlayer of the second entry
        p[128464] = std::byte{3};            // activeVehicles
        p[128465] = std::byte{1};            // playerVehicleIdx
        p[128466] = std::byte{1};            // playerHasVehicle
        for (std::size_t i = 0; i < 3; ++i) {
            std::byte* record = p + 128468 + i * 1888;
            put_i32(record, std::int32_t(7 + i));
            put_f64(record + 12, 3.0);
            put_f64(record + 184, double(i) + 0.5);  // mLocalVel.x
            for (std::size_t row = 0; row < 3; ++row) put_f64(record + 232 + 24 * row + 8 * row, 1.0);
        }
    }

    std::int32_t* waiters() { return reinterpret_cast<std::int32_t*>(lock_state.data()); }
    std::int32_t* busy() { return reinterpret_cast<std::int32_t*>(lock_state.data() + 4); }

    const LmuNames names = unique_names();
    // As the game makes them: the page, the lock's 8 bytes and its auto-reset event, the update event.
    platform::SharedMemory page =
        platform::SharedMemory::open(names.data, 324824, platform::SharedMemory::Access::read_write);
    platform::SharedMemory lock_state =
        platform::SharedMemory::open(names.lock_data, 8, platform::SharedMemory::Access::read_write);
    std::optional<platform::NamedEvent> lock_event = platform::NamedEvent::open_or_create(names.lock_event);
    std::optional<platform::NamedEvent> update = platform::NamedEvent::open_or_create(names.data_event);
};

TEST_F(LmuLockWindows, NothingIsReadWhileTheGameHoldsTheLockAndTheLockIsLeftAsFound) {
    ASSERT_TRUE(lock_event && update);
    publish();
    LmuBridge bridge(LmuSource{names, ProcessView{}, 0});

    *busy() = 1;  // the game writes
    EXPECT_FALSE(bridge.read());
    EXPECT_TRUE(bridge.locks());
    EXPECT_EQ(*busy(), 1);
    EXPECT_EQ(*waiters(), 0);  // the reader counted itself out when it gave up

    *busy() = 0;  // the game is done
    update->set();
    const Datagram d = bridge.read();
    ASSERT_EQ(d.size, 40u);
    EXPECT_EQ(get_f32(d.data), 4.0f);       // mGamePhase
    EXPECT_EQ(get_f32(d.data + 28), 1.5f);  // mLocalVel.x of the second car
    EXPECT_EQ(*busy(), 0);                  // released
    EXPECT_EQ(*waiters(), 0);
}

// A reader waiting on the lock's event takes the lock once the game releases it and wakes it.
TEST_F(LmuLockWindows, AWaitingReaderWakesWhenTheGameReleasesTheLock) {
    ASSERT_TRUE(lock_event);
    auto lock = LmuLock::open(names);
    ASSERT_TRUE(lock);
    *busy() = 1;
    bool taken = false;
    std::thread reader([&] { taken = lock->acquire(5000ms); });
    while (*waiters() == 0) std::this_thread::sleep_for(1ms);
    // The game's release: busy cleared, a waiter woken.
    *busy() = 0;
    lock_event->set();
    reader.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(*busy(), 1);
    EXPECT_EQ(*waiters(), 0);
    lock->release();
    EXPECT_EQ(*busy(), 0);
}

TEST_F(LmuLockWindows, TheNewerGamesEventPairIsUsedAndTheGamesOwnNamesAreTheDefaults) {
    const LmuNames game;
    EXPECT_EQ(game.data, "LMU_Data");
    EXPECT_EQ(game.data_event, "LMU_Data_Event");
    EXPECT_EQ(game.hold_event, "LMU_Data_HoldEvent");
    EXPECT_EQ(game.ready_event, "LMU_Data_DataEvent");
    EXPECT_EQ(game.lock_data, "LMU_SharedMemoryLockData");
    EXPECT_EQ(game.lock_event, "LMU_SharedMemoryLockEvent");

    auto hold = platform::NamedEvent::open_or_create(names.hold_event);
    auto ready = platform::NamedEvent::open_or_create(names.ready_event);
    ASSERT_TRUE(hold && ready);
    publish();
    hold->set();
    ready->set();
    LmuBridge bridge(LmuSource{names, ProcessView{}, 0});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(bridge.read());
    // Both signals were there: no wait to its end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
}

}  // namespace
}  // namespace velmorane::sync
