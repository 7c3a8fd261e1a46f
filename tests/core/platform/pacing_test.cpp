#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/platform/pacing.h"

namespace velmorane::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Windows timers may run a little ahead of the clock that measures them.
constexpr auto clock_leeway = 500us;

TEST(Pacing, PausesLastAtLeastTheirLength) {
    StopSignal signal;
    for (const auto length : {1ms, 5ms, 9ms}) {
        auto start = Clock::now();
        precise_sleep(length);
        EXPECT_GE(Clock::now() - start, length - clock_leeway);

        start = Clock::now();
        EXPECT_FALSE(signal.wait_for(length));
        EXPECT_GE(Clock::now() - start, length - clock_leeway);
    }
    precise_sleep(0us);
    precise_sleep(-5ms);
    EXPECT_FALSE(signal.wait_for(0us));
}

TEST(Pacing, StopCutsAWaitShortAtOnce) {
    StopSignal signal;
    const auto start = Clock::now();
    std::thread stopper([&] {
        std::this_thread::sleep_for(20ms);
        signal.request_stop();
    });
    EXPECT_TRUE(signal.wait_for(std::chrono::seconds(30)));
    stopper.join();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(signal.stop_requested());
}

TEST(Pacing, StopStaysUntilReset) {
    StopSignal signal;
    EXPECT_FALSE(signal.stop_requested());
    signal.request_stop();
    const auto start = Clock::now();
    EXPECT_TRUE(signal.wait_for(std::chrono::seconds(30)));
    EXPECT_TRUE(signal.wait_for(std::chrono::seconds(30)));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));

    signal.reset();
    EXPECT_FALSE(signal.stop_requested());
    EXPECT_FALSE(signal.wait_for(1ms));
}

TEST(Pacing, OneStopWakesEveryWaiter) {
    StopSignal signal;
    bool stopped[2] = {false, false};
    std::thread waiters[2];
    for (int i = 0; i < 2; ++i)
        waiters[i] = std::thread([&, i] { stopped[i] = signal.wait_for(std::chrono::seconds(30)); });
    std::this_thread::sleep_for(20ms);
    signal.request_stop();
    for (auto& waiter : waiters) waiter.join();
    EXPECT_TRUE(stopped[0]);
    EXPECT_TRUE(stopped[1]);
}

}  // namespace
}  // namespace velmorane::platform
