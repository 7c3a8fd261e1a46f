#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/platform/autostart.h"

namespace velmorane::platform {
namespace {

const wchar_t run_key[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t value_name[] = L"Configurateur Velmorane";

// The Run value as the system's own registry calls read it; none when there is none.
std::optional<std::wstring> run_value() {
    wchar_t data[2048];
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, run_key, value_name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(data);
}

TEST(Autostart, TheRunValueIsWrittenThenRemoved) {
    const auto before = run_value();
    const std::string program = "C:\\Program Files\\Configurateur Velmorane\\Configurateur_Velmorane.exe";

    enable_autostart(program);
    EXPECT_EQ(run_value(), L"\"C:\\Program Files\\Configurateur Velmorane\\Configurateur_Velmorane.exe\" --tray");
    EXPECT_EQ(autostart_command(), "\"" + program + "\" --tray");

    disable_autostart();
    EXPECT_FALSE(run_value());
    EXPECT_FALSE(autostart_command());
    disable_autostart();  // none is fine

    if (before) {
        RegSetKeyValueW(HKEY_CURRENT_USER, run_key, value_name, REG_SZ, before->c_str(),
                        static_cast<DWORD>((before->size() + 1) * sizeof(wchar_t)));
    }
}

}  // namespace
}  // namespace velmorane::platform
