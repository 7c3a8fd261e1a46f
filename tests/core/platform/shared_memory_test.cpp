#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/platform/error.h"
#include "core/platform/shared_memory.h"
#include "support/unique_name.h"

namespace velmorane::platform {
namespace {

using Access = SharedMemory::Access;

class SharedMemoryTest : public ::testing::Test {
protected:
    // "Local\velmorane_test_..." and "$velmorane_test_...$", as the games name theirs.
    std::string local_name = "Local\\" + testing::unique_name("velmorane_test");
    std::string dollar_name = "$" + testing::unique_name("velmorane_test") + "$";

    void TearDown() override {
        SharedMemory::remove(local_name);
        SharedMemory::remove(dollar_name);
    }
};

void put(SharedMemory& memory, std::size_t offset, const std::string& text) {
    std::byte* view = memory.data();
    if (!view) throw std::logic_error("a mapping that the test cannot write");
    std::memcpy(view + offset, text.data(), text.size());
}

std::string get(const SharedMemory& memory, std::size_t offset, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(memory.data() + offset), size);
}

TEST_F(SharedMemoryTest, CreatedHereReadsZeros) {
    for (const auto& name : {local_name, dollar_name}) {
        const auto memory = SharedMemory::open(name, 40960, Access::read_only);
        ASSERT_EQ(memory.size(), 40960u);
        EXPECT_TRUE(std::all_of(memory.data(), memory.data() + memory.size(), [](std::byte b) {
            return b == std::byte{0};
        })) << name;
    }
}

TEST_F(SharedMemoryTest, HandlesOnOneNameSeeEachOthersWrites) {
    auto first = SharedMemory::open(dollar_name, 4096, Access::read_write);
    auto second = SharedMemory::open(dollar_name, 4096, Access::read_write);
    const auto reader = SharedMemory::open(dollar_name, 4096, Access::read_only);
    put(first, 0, "from the first");
    put(second, 4000, "from the second");
    EXPECT_EQ(get(second, 0, 14), "from the first");
    EXPECT_EQ(get(first, 4000, 15), "from the second");
    EXPECT_EQ(get(reader, 0, 14), "from the first");
    EXPECT_EQ(get(reader, 4000, 15), "from the second");
}

TEST_F(SharedMemoryTest, LargerExistingMappingKeepsItsSizeAndContent) {
    auto game = SharedMemory::open(local_name, 3 * 65536, Access::read_write);
    put(game, 0, "head");
    put(game, 3 * 65536 - 4, "tail");
    {
        const auto bridge = SharedMemory::open(local_name, 772, Access::read_only);
        EXPECT_EQ(bridge.size(), 772u);
        EXPECT_EQ(get(bridge, 0, 4), "head");
    }
    const auto again = SharedMemory::open(local_name, 3 * 65536, Access::read_only);
    EXPECT_EQ(get(again, 0, 4), "head");
    EXPECT_EQ(get(again, 3 * 65536 - 4, 4), "tail");
}

TEST_F(SharedMemoryTest, AnExistingMappingIsOpenedAtItsOwnSizeAndAnAbsentOneIsNotCreated) {
    EXPECT_FALSE(SharedMemory::open_existing(local_name));
    EXPECT_FALSE(SharedMemory::open_existing(local_name));  // still absent: nothing was created

    auto game = SharedMemory::open(local_name, 5000, Access::read_write);
    put(game, 4990, "game data!");
    const auto reader = SharedMemory::open_existing(local_name);
    ASSERT_TRUE(reader);
    EXPECT_GE(reader->size(), 5000u);  // Windows gives whole pages of memory
    EXPECT_EQ(reader->data(), nullptr);
    char bytes[10];
    reader->read(4990, bytes, 10);
    EXPECT_EQ(std::string(bytes, 10), "game data!");
    EXPECT_THROW(reader->read(reader->size() - 4, bytes, 10), PlatformError);
}

TEST_F(SharedMemoryTest, SmallerExistingMappingIsAnError) {
    auto game = SharedMemory::open(local_name, 65536, Access::read_write);
    put(game, 0, "game data");
    try {
        SharedMemory::open(local_name, 4 * 65536, Access::read_only);
        FAIL() << "a view larger than the mapping was given";
    } catch (const PlatformError& error) {
        EXPECT_NE(std::string(error.what()).find(local_name), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("smaller"), std::string::npos) << error.what();
    }
    EXPECT_EQ(get(SharedMemory::open(local_name, 65536, Access::read_only), 0, 9), "game data");
}

// A mapping that its publishers make 10,144 or 10,152 bytes long, as rFactor 2's plug-ins do.
TEST_F(SharedMemoryTest, AMappingOfSeveralSizesIsCreatedAtTheLargestAndTakenFromTheLeast) {
    {
        const auto made = SharedMemory::open_from(dollar_name, 10144, 10152, Access::read_write);
        EXPECT_EQ(made.size(), 10152u);
        const auto seen = SharedMemory::open_existing(dollar_name);
        ASSERT_TRUE(seen);
        EXPECT_GE(seen->size(), 10152u);
    }
    SharedMemory::remove(dollar_name);

    auto older = SharedMemory::open(local_name, 10144, Access::read_write);
    put(older, 10140, "tail");
    const auto taken = SharedMemory::open_from(local_name, 10144, 10152, Access::read_only);
    EXPECT_GE(taken.size(), 10144u);  // Windows may give the whole page
    EXPECT_LE(taken.size(), 10152u);
    EXPECT_EQ(get(taken, 10140, 4), "tail");

    try {
        SharedMemory::open_from(local_name, 2 * 65536, 3 * 65536, Access::read_only);
        FAIL() << "a mapping smaller than the least size was taken";
    } catch (const PlatformError& error) {
        EXPECT_NE(std::string(error.what()).find("smaller than the 131072 bytes"), std::string::npos) << error.what();
    }
}

TEST_F(SharedMemoryTest, MovedViewStaysMapped) {
    auto writer = SharedMemory::open(local_name, 4096, Access::read_write);
    SharedMemory moved = std::move(writer);
    put(moved, 0, "moved");
    auto other = SharedMemory::open(dollar_name, 4096, Access::read_write);
    other = std::move(moved);
    EXPECT_EQ(get(other, 0, 5), "moved");
    EXPECT_EQ(get(SharedMemory::open(local_name, 4096, Access::read_only), 0, 5), "moved");
}

TEST_F(SharedMemoryTest, BadNamesAndSizesAreErrors) {
    EXPECT_THROW(SharedMemory::open("", 4096, Access::read_only), PlatformError);
    EXPECT_THROW(SharedMemory::open(local_name, 0, Access::read_only), PlatformError);
}

TEST(SharedMemoryDeathTest, ReadOnlyViewCannotBeWritten) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child that dies runs this test again from the start: both must use the same name.
    const std::string name = "Local\\velmorane_test_read_only_view";
    SharedMemory::remove(name);
    {
        auto memory = SharedMemory::open(name, 4096, Access::read_only);
        EXPECT_DEATH(
            {
                *reinterpret_cast<volatile char*>(memory.data()) = 1;
                std::exit(0);  // survived the write: not a read-only view
            },
            "");
        EXPECT_EQ(get(memory, 0, 1), std::string(1, '\0'));
    }
    SharedMemory::remove(name);
}

}  // namespace
}  // namespace velmorane::platform
