// velmorane-cli.exe locate as Windows finds the games: Steam's folder from the registry's
// SteamPath (as Steam writes it: "/" separators, lower case), its libraries from both lists, and
// the user's known folders Documents and Local AppData moved elsewhere, as OneDrive does. The
// registry values are the test's own while it runs, and put back after.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/system.h"
#include "support/program_process.h"
#include "support/steam_home.h"
#include "support/temp_folder.h"

namespace velmorane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::install_game;
using testing::make_file;

// A text value under HKEY_CURRENT_USER set while the object lives; the old one put back after.
class RegistryValue {
public:
    RegistryValue(const wchar_t* key, const wchar_t* name, const fs::path& value, DWORD type = REG_SZ)
        : key_(key), name_(name) {
        HKEY handle;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &handle,
                            nullptr) != ERROR_SUCCESS)
            return;
        DWORD size = 0;
        if (RegQueryValueExW(handle, name, nullptr, &old_type_, nullptr, &size) == ERROR_SUCCESS) {
            old_.emplace(size, 0);
            RegQueryValueExW(handle, name, nullptr, &old_type_, old_->data(), &size);
        }
        const std::wstring text = value.wstring();
        set_ = RegSetValueExW(handle, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                              DWORD((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
        RegCloseKey(handle);
    }
    ~RegistryValue() {
        HKEY handle;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, key_, 0, KEY_SET_VALUE, &handle) != ERROR_SUCCESS) return;
        if (old_)
            RegSetValueExW(handle, name_, 0, old_type_, old_->data(), DWORD(old_->size()));
        else
            RegDeleteValueW(handle, name_);
        RegCloseKey(handle);
    }
    RegistryValue(const RegistryValue&) = delete;
    RegistryValue& operator=(const RegistryValue&) = delete;
    bool set() const { return set_; }

private:
    const wchar_t* key_;
    const wchar_t* name_;
    std::optional<std::vector<BYTE>> old_;
    DWORD old_type_ = REG_SZ;
    bool set_ = false;
};

const wchar_t* const shell_folders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

std::string cli_path() {
    return (fs::u8path(platform::program_folder()) / fs::u8path(VELMORANE_CLI_FROM_TESTS))
        .lexically_normal()
        .u8string();
}

TEST(WindowsLocate, EveryGameFromTheRegistryTheKnownFoldersAndSteamsLists) {
    testing::TempFolder folder;
    const fs::path steam = folder.path() / "Steam", second = folder.path() / "D" / "SteamLibrary",
                   third = folder.path() / "E" / "Jeux", documents = folder.path() / "OneDrive" / "Documents",
                   local = folder.path() / "Local AppData";
    // Steam's folder as Steam writes it in SteamPath.
    std::string steam_path = steam.generic_u8string();
    std::transform(steam_path.begin(), steam_path.end(), steam_path.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const RegistryValue steam_value(L"Software\\Valve\\Steam", L"SteamPath", fs::u8path(steam_path));
    const RegistryValue documents_value(shell_folders, L"Personal", documents, REG_EXPAND_SZ);
    const RegistryValue local_value(shell_folders, L"Local AppData", local, REG_EXPAND_SZ);
    ASSERT_TRUE(steam_value.set() && documents_value.set() && local_value.set());

    make_file(steam / "steamapps" / "libraryfolders.vdf", testing::library_folders_vdf({steam, second}));
    make_file(steam / "config" / "libraryfolders.vdf", testing::old_library_folders_vdf({third}));
    const auto hardware = [&](const char* game) {
        return make_file(documents / "My Games" / game / "hardwaresettings" / "hardware_settings_config.xml");
    };
    const fs::path xplane11 = folder.path() / "X-Plane 11";
    make_file(local / "x-plane_install_11.txt", xplane11.u8string() + "\\\r\n");
    // In the catalogue's order.
    const std::vector<std::pair<std::string, fs::path>> expected = {
        {"Assetto Corsa", make_file(install_game(steam, "244210", "assettocorsa") / "AssettoCorsa.exe")},
        {"DiRT 4", hardware("DiRT 4")},
        {"DiRT RALLY 2.0", hardware("DiRT Rally 2.0")},
        {"EA SPORTS WRC", make_file(documents / "My Games" / "WRC" / "telemetry" / "config.json")},
        {"F1 2018", hardware("F1 2018")},
        {"F1 2019", hardware("F1 2019")},
        {"F1 22", hardware("F1 22")},
        {"F1 23", hardware("F1 23")},
        {"F1 24", hardware("F1 24")},
        {"F1 25", hardware("F1 25")},
        {"KartKraft", make_file(local / "project_k" / "Saved" / "Config" / "WindowsNoEditor" / "Game.ini")},
        {"rFactor2", make_file(install_game(second, "365960", "rFactor 2", "SteamApps") / "Bin64" / "rFactor2.exe")},
        {"X-Plane 11", make_file(xplane11 / "Output" / "preferences" / "X-Plane.prf")},
        {"X-Plane 12",
         make_file(install_game(third, "2014780", "X-Plane 12") / "Output" / "preferences" / "X-Plane.prf")},
    };

    testing::ProgramProcess locate({cli_path(), "locate"});
    ASSERT_EQ(locate.wait(20s), 0);
    const auto lines = locate.out_lines();
    ASSERT_EQ(lines.size(), expected.size());
    auto game = expected.begin();
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos);
        EXPECT_EQ(line.substr(0, tab), game->first);
        const fs::path found = fs::u8path(line.substr(tab + 1));
        EXPECT_TRUE(found.is_absolute());
        EXPECT_TRUE(fs::equivalent(found, game->second));
        ++game;
    }

    // One game: its file, in Windows' own form.
    testing::ProgramProcess dirt4({cli_path(), "locate", "DiRT 4"});
    ASSERT_EQ(dirt4.wait(20s), 0);
    EXPECT_EQ(dirt4.out_lines(), std::vector<std::string>{expected[1].second.u8string()});
    // Steam's folder as the registry spells it and as its list spells it is one library: the game
    // in it is found once.
    testing::ProgramProcess assetto_corsa({cli_path(), "locate", "Assetto Corsa"});
    ASSERT_EQ(assetto_corsa.wait(20s), 0);
    EXPECT_EQ(assetto_corsa.out_lines().size(), 1u);
}

}  // namespace
}  // namespace velmorane
