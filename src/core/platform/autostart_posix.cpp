#include <cstdlib>
#include <filesystem>

#include "core/platform/autostart.h"
#include "core/platform/error.h"
#include "core/platform/files.h"

namespace velmorane::platform {

namespace {

namespace fs = std::filesystem;

// The desktop entry in the user's autostart folder (XDG Base Directory, Desktop Application
// Autostart).
fs::path entry_path() {
    fs::path config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        config = fs::path(home) / ".config";
    } else {
        throw PlatformError("autostart: no home folder");
    }
    return config / "autostart" / "configurateur-velmorane.desktop";
}

// The program's path as a desktop entry's Exec key quotes it: inside double quotes, with \, ", `
// and $ escaped by a backslash, the backslash itself doubled again as the value's own escape, and
// % doubled.
std::string exec_quoted(const std::string& program) {
    std::string out = "\"";
    for (const char c : program) {
        if (c == '"' || c == '`' || c == '$') out += "\\\\";
        if (c == '\\') out += "\\\\\\";
        if (c == '%') out += '%';  // not a field code
        out += c;
    }
    return out + "\"";
}

const char exec_key[] = "Exec=";

}  // namespace

std::string autostart_command_for(const std::string& program) { return exec_quoted(program) + " --tray"; }

std::optional<std::string> autostart_command() {
    try {
        const fs::path path = entry_path();
        if (!exists(path.string())) return std::nullopt;
        const std::string text = read_file(path.string());
        std::size_t line = 0;
        while (line < text.size()) {
            const std::size_t end = std::min(text.find('\n', line), text.size());
            if (text.compare(line, sizeof exec_key - 1, exec_key) == 0)
                return text.substr(line + sizeof exec_key - 1, end - line - (sizeof exec_key - 1));
            line = end + 1;
        }
    } catch (const PlatformError&) {
    }
    return std::nullopt;
}

void enable_autostart(const std::string& program) {
    const fs::path path = entry_path();
    create_folders(path.parent_path().string());
    replace_file(path.string(),
                 "[Desktop Entry]\n"
                 "Type=Application\n"
                 "Name=" +
                     autostart_name +
                     "\n"
                     "Comment=Synchronise le simulateur Velmorane avec les jeux lanc\u00e9s\n"
                     "Exec=" +
                     autostart_command_for(program) +
                     "\n"
                     "Terminal=false\n"
                     "X-GNOME-Autostart-enabled=true\n");
}

void disable_autostart() { remove_file(entry_path().string()); }

}  // namespace velmorane::platform
