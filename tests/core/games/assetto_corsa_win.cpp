// Assetto Corsa on Windows: the app's sender held open by another program (the game running it)
// while "Configurer" unpacks the app: the file in use is named, and the user told to quit the game.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>

#include "core/games/assetto_corsa/assetto_corsa.h"
#include "support/fake_host.h"
#include "support/scratch_state_folder.h"
#include "support/settings_support.h"
#include "support/temp_folder.h"
#include "support/zip_archive.h"

namespace velmorane {
namespace {

namespace fs = std::filesystem;

TEST(AssettoCorsaWindows, TheSenderHeldOpenWhileUnpackingIsAFileInUse) {
    testing::ScratchStateFolder state;
    testing::TempFolder folder;
    const std::string program = folder / "program";
    const std::string game = folder / "assettocorsa";
    const std::string documents = folder / "Documents";
    // The game folder as the dialog gives it ("/"), the entry's parts joined with "\\".
    const std::string game_folder = fs::u8path(game).generic_u8string();
    const std::string sender = game_folder + "\\apps\\python\\Velmorane_exp\\dll64\\velmorane_exp_sender.exe";
    testing::put_file(program + "\\tools\\Velmorane_exp.zip",
                      testing::zip_archive({{"apps/python/Velmorane_exp/Velmorane_exp.py", "import ac\r\n"},
                                            {"apps/python/Velmorane_exp/device.ini", "[SIMU]\r\n"},
                                            {"apps/python/Velmorane_exp/dll64/velmorane_exp_sender.exe", "MZ new"}}));
    testing::put_file(game + "\\cfg\\python.ini", "[ALL]\r\nENABLE=1\r\n");
    testing::put_file(sender, "MZ running");
    fs::create_directories(fs::u8path(documents + "\\Assetto Corsa\\cfg"));

    // Held as a running program's image is: no other program may write or remove it.
    const HANDLE held = CreateFileW(fs::u8path(sender).wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    testing::FakeHost host;
    host.state().app_dir = program;
    host.state().unit = &assetto_corsa_unit;
    const auto adapter = std::make_shared<AC1_Func>([&] { return documents; });
    adapter->init(host);
    adapter->edit_setups("Assetto Corsa", game_folder + "/AssettoCorsa.exe", "192.168.1.52");
    CloseHandle(held);

    ASSERT_GE(host.lines.size(), 3u);
    EXPECT_EQ(host.lines[0],
              "Le fichier suivant est utilis\u00e9 par un programme en cours et n'a pas pu \u00eatre remplac\u00e9 :");
    EXPECT_EQ(host.lines[1], sender);
    EXPECT_EQ(host.lines[2], "Quittez Assetto Corsa, puis cliquez de nouveau sur Configurer.");
    EXPECT_EQ(adapter->last_edit_ok(), false);
    EXPECT_EQ(testing::bytes_of(sender), "MZ running");
}

}  // namespace
}  // namespace velmorane
