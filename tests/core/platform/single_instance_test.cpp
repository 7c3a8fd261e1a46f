#include "core/platform/single_instance.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "support/unique_name.h"

namespace velmorane::platform {
namespace {

// What the holder was handed, in order.
struct Received {
    std::mutex mutex;
    std::vector<std::vector<std::string>> lines;
    InstanceChannel::Receive receiver() {
        return [this](std::vector<std::string> arguments) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(std::move(arguments));
        };
    }
};

TEST(SingleInstance, TheFirstHoldsTheChannelAndLaterStartsHandTheirCommandLineOver) {
    const std::string name = testing::unique_name("velmorane-test-instance");
    EXPECT_FALSE(hand_over(name, {"iRacing"}));  // nobody holds it

    Received received;
    auto first = InstanceChannel::take(name, received.receiver());
    ASSERT_TRUE(first);
    EXPECT_FALSE(InstanceChannel::take(name, [](std::vector<std::string>) {}));

    const std::vector<std::vector<std::string>> lines = {
        {"Assetto Corsa Competizione", "192.168.1.52"},
        {},
        {"--tray"},
        {"S\u00e9lectionnez un jeu", "", "127.0.0.1"},
        {std::string(20000, 'x')},
    };
    for (const auto& line : lines) EXPECT_TRUE(hand_over(name, line));
    {
        std::lock_guard<std::mutex> lock(received.mutex);
        EXPECT_EQ(received.lines.size(), lines.size());
        for (std::size_t i = 0; i < std::min(lines.size(), received.lines.size()); ++i) {
            EXPECT_EQ(received.lines[i], lines[i]) << i;
        }
    }

    first.reset();
    EXPECT_FALSE(hand_over(name, {"iRacing"}));
    EXPECT_TRUE(InstanceChannel::take(name, received.receiver()));
}

TEST(SingleInstance, ArgumentsMakeOneMessageAndComeBackWhole) {
    const std::vector<std::vector<std::string>> cases = {{},        {"a"},          {"a", "b"},
                                                         {"", "b"}, {"a", "", "c"}, {"F1 2018", "192.168.1.52"}};
    for (const auto& arguments : cases) EXPECT_EQ(split_arguments(join_arguments(arguments)), arguments);
}

}  // namespace
}  // namespace velmorane::platform
