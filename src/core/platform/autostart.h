#pragma once
// Starting the program with the user's session: on Windows the value "Configurateur Velmorane"
// of the current user's Run key (HKCU\Software\Microsoft\Windows\CurrentVersion\Run), on Linux the
// desktop entry "configurateur-velmorane.desktop" of the user's autostart folder
// ($XDG_CONFIG_HOME/autostart, by default ~/.config/autostart). Either starts `program` with
// --tray.

#include <optional>
#include <string>

namespace velmorane::platform {

// The name of the Run value, and of the program the desktop entry names.
inline const std::string autostart_name = "Configurateur Velmorane";

// The command the system runs at the user's session start: "\"PROGRAM\" --tray"; none when the
// program does not start with the session.
std::optional<std::string> autostart_command();

// The command for `program` (its full path), as autostart_command() gives it once set.
std::string autostart_command_for(const std::string& program);

// Makes the program at `program` start with the session, replacing an earlier entry. Throws
// PlatformError.
void enable_autostart(const std::string& program);

// Removes the entry; none is fine. Throws PlatformError.
void disable_autostart();

}  // namespace velmorane::platform
