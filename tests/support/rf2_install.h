#pragma once
// rFactor 2 as installed on a PC, and the program folder that carries the plug-in: the fixtures
// of the set-up tests.

#include <chrono>
#include <filesystem>
#include <string>

#include "core/games/rfactor2/rfactor2.h"
#include "core/platform/system.h"
#include "core/state_file.h"
#include "support/pe_file.h"
#include "support/settings_support.h"

namespace velmorane::testing {

// The default state file as the build carries it, beside the core tests' folder.
inline std::string carried_state_file() {
    return (std::filesystem::u8path(platform::program_folder()).parent_path() / "Datas" / state_file_name).u8string();
}

// Our plug-in, of that version: its version information names the program.
inline std::string our_plugin(const std::string& version = "1.5.2") {
    return pe_with_version({{"CompanyName", "Velmorane"},
                            {"FileVersion", version},
                            {"OriginalFilename", rf2_plugin},
                            {"ProductName", rf2_plugin_product}});
}

// A program folder: "Datas/game_info.json" as the build carries it, and in "tools" a plug-in of
// the test's own, last written three years ago to the second (unless it has none).
class ProgramFolder {
public:
    explicit ProgramFolder(bool with_plugin = true, const std::string& carried = carried_state_file()) {
        put_file(folder_ / "Datas/game_info.json", bytes_of(carried));
        if (!with_plugin) return;
        put_file(plugin(), our_plugin());
        std::filesystem::last_write_time(std::filesystem::u8path(plugin()), plugin_time_);
    }
    std::string path() const { return folder_.path().u8string(); }
    std::string plugin() const { return folder_ / ("tools/" + rf2_plugin); }
    std::filesystem::file_time_type plugin_time() const { return plugin_time_; }

private:
    TempFolder folder_;
    const std::filesystem::file_time_type plugin_time_ = std::chrono::time_point_cast<std::chrono::seconds>(
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 3));
};

// The game as Steam installs it, under `place` (inside the test's own folder).
class Rf2Install {
public:
    explicit Rf2Install(const std::string& place = "steamapps/common/rFactor 2") : root(folder_ / place) {
        put_file(exe(), "MZ rFactor 2");
    }
    std::string exe() const { return root + "/Bin64/rFactor2.exe"; }
    std::string plugins() const { return root + "/Bin64/Plugins"; }
    // Where the plug-in lands, in the system's own form (backslashes on Windows).
    std::string dll() const {
        return std::filesystem::u8path(plugins() + "/" + rf2_plugin).make_preferred().u8string();
    }
    std::string settings() const { return root + "/UserData/player/CustomPluginVariables.JSON"; }

private:
    TempFolder folder_;

public:
    const std::string root;
};

// The plug-in settings as the game saves them: two blanks, no blank after the colons, CR LF.
inline std::string plugin_settings(const std::string& enabled = "0") {
    return crlf_lines({
        "{",
        "  \"rFactor2SharedMemoryMapPlugin64.dll\":{",
        "    \" Enabled\":" + enabled + ",",
        "    \"DebugISIInternals\":0,",
        "    \"DebugOutputLevel\":0,",
        "    \"EnableDirectMemoryAccess\":0,",
        "    \"EnableHWControlInput\":1,",
        "    \"UnsubscribedBuffersMask\":160",
        "  },",
        "  \"rf2headlights.dll\":{",
        "    \" Enabled\":1,",
        "    \"FlashRate\":0.25,",
        "    \"Keyboard\":\"Num Lock\"",
        "  }",
        "}",
    });
}

}  // namespace velmorane::testing
