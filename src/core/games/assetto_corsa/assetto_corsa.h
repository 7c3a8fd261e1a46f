#pragma once
// Assetto Corsa: an in-game app installed into the game; the app sends to the simulator itself.
// "Configurer" unpacks the app into the folder of the chosen "AssettoCorsa.exe", gives it the
// simulator address and switches it on in the game's and the user's "python.ini".

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/game_unit.h"
#include "core/platform/documents.h"
#include "core/settings/file_adapter.h"

namespace velmorane {

namespace settings {

// The app's "device.ini": its section and the simulator address, CR LF after each line.
std::string device_ini(const std::string& ip);

// What switches the app on, appended to a "python.ini": two line ends, the section line and
// "ACTIVE=1", with no line end after it.
extern const std::string activation_block;

// Whether one line is exactly "[VELMORANE_EXP]" followed by a line end (LF, CR LF or CR).
bool holds_activation_section(const std::string& bytes);

// The Documents folder of the game's Proton prefix, when `exe` lies in a Steam library
// ("LIBRARY/steamapps/common/FOLDER/AssettoCorsa.exe"): "LIBRARY/steamapps/compatdata/244210/
// pfx/drive_c/users/steamuser/Documents". None for a path elsewhere.
std::optional<std::string> proton_documents(const std::string& exe);

// The user's settings folder for the game at `exe`: "Assetto Corsa\cfg" in `documents`, or in the
// prefix's Documents when the game runs under Proton from a Steam library. The game makes it at
// its first start. Parts joined with `separator`.
std::string user_cfg_folder(const std::string& exe, bool under_proton, const std::string& documents,
                            char separator = static_cast<char>(std::filesystem::path::preferred_separator));
// The user's "python.ini" in that folder.
std::string user_python_ini(const std::string& exe, bool under_proton, const std::string& documents,
                            char separator = static_cast<char>(std::filesystem::path::preferred_separator));

// "gameplay.ini" (the user's) with the game's Python apps switched on: "ENABLE_PYTHON=1" in its
// "[PYTHON]" section, the key's other copies there set too, the key added as the section's last
// when missing, and the section added at the end when missing. Every other line is kept as read,
// in the file's encoding and line ends. Section and key names are matched without regard to case,
// as the game's other tools read them. EditError when the file is not text this program edits.
std::string enable_python(const std::string& gameplay_ini);
// Whether "gameplay.ini" switches the game's Python apps on: "ENABLE_PYTHON" at 1 in "[PYTHON]".
bool python_enabled(const std::string& gameplay_ini);

// Whether the app is switched on in the user's "python.ini": "ACTIVE" at 1 in "[VELMORANE_EXP]".
// False for a file that cannot be read as an INI file.
bool app_active(const std::string& python_ini);

// What the user reads when "Configurer" stops because the user's settings folder is not there.
extern const std::string start_game_once;

}  // namespace settings

class AC1_Func final : public FileAdapter {
public:
    // `documents` gives the user's Documents folder.
    explicit AC1_Func(std::function<std::string()> documents = platform::documents_folder);

private:
    EditOutcome edit(const std::string& path, const std::string& ip) override;
    // Unpacks the app; false after saying why it could not.
    bool unpack(const std::string& archive, const std::string& game_folder);
    bool activate_in_game(const std::string& path);
    bool activate_for_user(const std::string& path);
    bool enable_python_apps(const std::string& path);
    void stop(const std::string& entry, const std::string& path, const std::exception& failure);

    std::function<std::string()> documents_;
};

extern const GameUnit assetto_corsa_unit;

}  // namespace velmorane
