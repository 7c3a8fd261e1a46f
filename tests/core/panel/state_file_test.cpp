#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "core/state_file.h"

namespace velmorane {
namespace {

namespace fs = std::filesystem;

TEST(StateFile, OnlyAnExactDoneCountsAsSetUp) {
    const fs::path folder = fs::temp_directory_path() / ("velmorane_state_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    struct Case {
        const char* content;  // null: no file
        bool done;
    };
    const Case cases[] = {
        {nullptr, false},
        {"{\r\n    \"rFactor2\": {\r\n        \"config\": \"done\",\r\n        \"path\": \"\",\r\n        \"IP\": \"\"\r\n    }\r\n}",
         true},
        {"{\"rFactor2\": {\"config\": \"not done\", \"path\": \"\", \"IP\": \"\"}}", false},
        {"{\"rFactor2\": {\"config\": \"Done\"}}", false},
        {"{\"rFactor2\": {\"config\": \"done \"}}", false},
        {"{\"rFactor2\": {\"config\": 1}}", false},
        {"{\"rFactor2\": {}}", false},
        {"{\"rFactor2\": \"done\"}", false},
        {"{\"other\": {\"config\": \"done\"}}", false},
        {"[1, 2]", false},
        {"{\"rFactor2\": {\"config\": \"done\"", false},  // cut short
        {"", false},
    };
    for (const auto& c : cases) {
        fs::remove(folder / state_file_name);
        if (c.content) std::ofstream(folder / state_file_name, std::ios::binary) << c.content;
        EXPECT_EQ(rf2_setup_done(folder.string()), c.done) << (c.content ? c.content : "(no file)");
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace velmorane
