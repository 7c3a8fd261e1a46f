#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>

#include "core/file_choice.h"

namespace velmorane {
namespace {

namespace fs = std::filesystem;

TEST(ShownPath, LongPathsLoseTheirCharactersElevenToThirty) {
    const std::string dirt4 = "C:/Users/Pilote/Documents/My Games/DiRT 4/hardwaresettings/hardware_settings_config.xml";
    ASSERT_EQ(dirt4.size(), 87u);
    EXPECT_EQ(shown_path(dirt4), "C:/Users/P\\...\\ames/DiRT 4/hardwaresettings/hardware_settings_config.xml");
    EXPECT_EQ(shown_path(dirt4).size(), 72u);

    const std::string p59(59, 'a');
    EXPECT_EQ(shown_path(p59), p59);
    std::string p60;
    for (int i = 0; i < 60; ++i) p60 += static_cast<char>('0' + i % 10);
    EXPECT_EQ(shown_path(p60), "0123456789\\...\\012345678901234567890123456789");
    EXPECT_EQ(shown_path(p60).size(), 45u);
    EXPECT_EQ(shown_path(""), "");
}

TEST(ShownPath, CountsCharactersNotBytes) {
    // 59 characters, 62 bytes: shown whole.
    const std::string accents = "C:/Users/Fr\u00e9d\u00e9ric/" + std::string(59 - 19, 'x') + "\u00e9";
    ASSERT_EQ(accents.size(), 62u);
    EXPECT_EQ(shown_path(accents), accents);
    // 60 characters: the cut falls between characters, never inside one.
    const std::string longer = "\u00e9" + std::string(9, 'a') + "\u00e9" + std::string(49, 'b');
    EXPECT_EQ(shown_path(longer), "\u00e9" + std::string(9, 'a') + "\\...\\" + std::string(30, 'b'));
}

TEST(DialogStart, WindowsPathsWalkToTheDeepestExistingFolder) {
    const std::set<std::string> present = {"C:\\", "C:\\Users", "C:\\Users\\Pilote", "C:\\Users\\Pilote\\Documents",
                                           "C:\\Program Files (x86)"};
    const PathExists exists = [&](const std::string& p) { return present.count(p) > 0; };
    struct Case {
        const char* path;
        const char* start;
    };
    const Case cases[] = {
        {"C:/Users/Pilote/Documents/My Games/DiRT 4/hardwaresettings/", "C:\\Users\\Pilote\\Documents"},
        {"C:\\Users\\Pilote\\Documents", "C:\\Users\\Pilote\\Documents"},
        // A missing part in the middle is skipped and the walk goes on.
        {"C:/Users/Nobody/Pilote/Documents", "C:\\Users\\Pilote\\Documents"},
        {"C://Users//Pilote/./x/../Documents/", "C:\\Users\\Pilote\\Documents"},
        {"C:/../Users", "C:\\Users"},
        {"C:/Program Files (x86)/Steam/steamapps/common/assettocorsa", "C:\\Program Files (x86)"},
        {"D:/Games/X-Plane 11", ""},
        {"", "C:\\"},
        {"None", "C:\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(dialog_start_folder(c.path, exists, '\\'), c.start) << c.path;
}

class DialogStartOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("velmorane_start_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "Games" / "DiRT 4" / "hardwaresettings");
        std::ofstream(root / "Games" / "DiRT 4" / "hardwaresettings" / "hardware_settings_config.xml") << "<x/>";
        saved_cwd = fs::current_path();
    }
    void TearDown() override {
        fs::current_path(saved_cwd);
        fs::remove_all(root);
    }
    fs::path root, saved_cwd;
};

TEST_F(DialogStartOnDisk, ExistingPrefixMissingMiddleAndNothing) {
    const std::string base = root.generic_string();  // "/" throughout, as on Linux
    const std::string settings = base + "/Games/DiRT 4/hardwaresettings";
    EXPECT_EQ(dialog_start_folder(settings + "/", platform::exists, '/'), settings);
    // The file itself exists: the dialog is given the file.
    EXPECT_EQ(dialog_start_folder(settings + "/hardware_settings_config.xml", platform::exists, '/'),
              settings + "/hardware_settings_config.xml");
    EXPECT_EQ(dialog_start_folder(base + "/Games/DiRT 5/Saves", platform::exists, '/'), base + "/Games");
    // A missing part in the middle is skipped.
    EXPECT_EQ(dialog_start_folder(base + "/Games/Missing/DiRT 4/hardwaresettings", platform::exists, '/'), settings);
    // Relative parts are tried from the working folder until something exists.
    fs::current_path(root);
    EXPECT_EQ(dialog_start_folder("Games/DiRT 4", platform::exists, '/'), "Games/DiRT 4");
    EXPECT_EQ(dialog_start_folder("Nothing/Here", platform::exists, '/'), "");
    EXPECT_EQ(dialog_start_folder("Nothing/Games/x", platform::exists, '/'), "Games");
}

}  // namespace
}  // namespace velmorane
