#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/platform/autostart.h"
#include "core/platform/files.h"
#include "support/scoped_variable.h"
#include "support/temp_folder.h"

namespace velmorane::platform {
namespace {

TEST(Autostart, TheDesktopEntryIsWrittenThenRemoved) {
    testing::TempFolder config;
    const testing::ScopedVariable xdg("XDG_CONFIG_HOME", config.path().string());
    const std::string entry = config / "autostart/configurateur-velmorane.desktop";
    EXPECT_FALSE(autostart_command());

    enable_autostart("/opt/Configurateur Velmorane/Configurateur_Velmorane");
    const std::string text = read_file(entry);
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nExec=\"/opt/Configurateur Velmorane/Configurateur_Velmorane\" --tray\n"), std::string::npos)
        << text;
    EXPECT_EQ(autostart_command(), "\"/opt/Configurateur Velmorane/Configurateur_Velmorane\" --tray");

    disable_autostart();
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(autostart_command());
    disable_autostart();  // none is fine
}

TEST(Autostart, ThePathIsQuotedAsTheDesktopEntryRulesAsk) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/velmorane", "\"/usr/bin/velmorane\" --tray"}, {"/home/a b/100%/x", "\"/home/a b/100%%/x\" --tray"},
        {"/home/$HOME/x", "\"/home/\\\\$HOME/x\" --tray"},       {"/home/a\"b/x", "\"/home/a\\\\\"b/x\" --tray"},
        {"/home/a\\b/x", "\"/home/a\\\\\\\\b/x\" --tray"},
    };
    for (const auto& [program, command] : cases) EXPECT_EQ(autostart_command_for(program), command) << program;
}

}  // namespace
}  // namespace velmorane::platform
