// On POSIX the native handle is an eventfd descriptor: a library signals it by writing an 8-byte 1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

#include "core/platform/wake_up.h"

namespace velmorane::platform {
namespace {

TEST(WakeUpEvent, ALibrarySignalsTheDescriptorItWasGiven) {
    WakeUpEvent event;
    const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(event.native_handle()));
    const std::uint64_t one = 1;
    ASSERT_EQ(::write(fd, &one, sizeof one), ssize_t(sizeof one));
    ASSERT_EQ(::write(fd, &one, sizeof one), ssize_t(sizeof one));
    EXPECT_TRUE(event.wait_for(std::chrono::milliseconds(0)));
    EXPECT_FALSE(event.wait_for(std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace velmorane::platform
