#include "core/remembered_address.h"

#include <gtest/gtest.h>

#include "core/platform/files.h"
#include "support/temp_folder.h"

namespace velmorane {
namespace {

TEST(RememberedAddress, NothingRememberedWithoutAFile) {
    testing::TempFolder folder;
    const RememberedAddress kept = read_remembered_address(folder.path().u8string());
    EXPECT_FALSE(kept.address);
    EXPECT_FALSE(kept.problem);
}

TEST(RememberedAddress, WrittenThenReadBackInAFolderCreatedForIt) {
    testing::TempFolder folder;
    const std::string state = folder / "Configurateur Velmorane/Datas";
    ASSERT_TRUE(remember_address(state, "192.168.1.52"));
    EXPECT_EQ(platform::read_file(state + "/simulator.json"), "{\r\n    \"address\": \"192.168.1.52\"\r\n}");
    EXPECT_EQ(read_remembered_address(state).address, "192.168.1.52");
    ASSERT_TRUE(remember_address(state, "10.0.0.7"));
    EXPECT_EQ(read_remembered_address(state).address, "10.0.0.7");
}

TEST(RememberedAddress, AFileThatCannotServeIsSetAsideWithItsReason) {
    const std::pair<const char*, const char*> cases[] = {
        {"{\"address\": \"192.168.1.52\", \"other\": 1}", "192.168.1.52"},  // members of a later version
        {"", nullptr},
        {"not json", nullptr},
        {"{\"address\": \"192.168.1.52\"", nullptr},  // cut short
        {"[\"192.168.1.52\"]", nullptr},
        {"{\"rFactor2\": {\"config\": \"done\"}}", nullptr},  // another file of ours
        {"{\"address\": 19216815}", nullptr},
        {"{\"address\": \"192.168.1.255\"}", nullptr},  // refused by the check
        {"{\"address\": \"\"}", nullptr},
        {"\xff\xfe{\x00}\x00", nullptr},
    };
    for (const auto& [content, address] : cases) {
        testing::TempFolder folder;
        platform::write_file(folder / "simulator.json", content);
        const RememberedAddress kept = read_remembered_address(folder.path().u8string());
        if (address) {
            EXPECT_EQ(kept.address, address) << content;
            EXPECT_FALSE(kept.problem) << content;
        } else {
            EXPECT_FALSE(kept.address) << content;
            ASSERT_TRUE(kept.problem) << content;
            EXPECT_NE(kept.problem->find("simulator.json"), std::string::npos) << *kept.problem;
        }
    }
}

TEST(RememberedAddress, ABrokenFileIsReplacedByTheNextAddress) {
    testing::TempFolder folder;
    platform::write_file(folder / "simulator.json", "garbage");
    ASSERT_TRUE(remember_address(folder.path().u8string(), "192.168.1.60"));
    EXPECT_EQ(read_remembered_address(folder.path().u8string()).address, "192.168.1.60");
}

}  // namespace
}  // namespace velmorane
