// The wake-up event: auto-reset, its signals kept while nobody waits, a wait cut short by a
// signal from another thread.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/platform/wake_up.h"

namespace velmorane::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(WakeUpEvent, ASignalWakesOneWaitAndIsUsedUp) {
    WakeUpEvent event;
    EXPECT_NE(event.native_handle(), nullptr);
    EXPECT_FALSE(event.wait_for(0ms));
    event.signal();
    event.signal();  // kept as one
    EXPECT_TRUE(event.wait_for(0ms));
    EXPECT_FALSE(event.wait_for(20ms));
}

TEST(WakeUpEvent, AWaitEndsAtTheSignalOrItsTimeout) {
    WakeUpEvent event;
    auto before = Clock::now();
    EXPECT_FALSE(event.wait_for(100ms));
    EXPECT_GE(Clock::now() - before, 90ms);

    std::thread signaller([&] {
        std::this_thread::sleep_for(50ms);
        event.signal();
    });
    before = Clock::now();
    EXPECT_TRUE(event.wait_for(5s));
    EXPECT_LT(Clock::now() - before, 2s);
    signaller.join();
}

}  // namespace
}  // namespace velmorane::platform
