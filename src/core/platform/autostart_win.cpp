#include <windows.h>

#include "core/platform/autostart.h"
#include "core/platform/failure.h"
#include "core/platform/wide_text.h"

namespace velmorane::platform {

namespace {

const wchar_t run_key[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The Run key of the current user, opened with `access`; closed with the object.
class RunKey {
public:
    explicit RunKey(REGSAM access) {
        const LSTATUS status =
            RegCreateKeyExW(HKEY_CURRENT_USER, run_key, 0, nullptr, 0, access, nullptr, &key_, nullptr);
        if (status != ERROR_SUCCESS) detail::fail("open HKCU\\...\\Run", static_cast<unsigned long>(status));
    }
    ~RunKey() { RegCloseKey(key_); }
    RunKey(const RunKey&) = delete;
    RunKey& operator=(const RunKey&) = delete;
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

}  // namespace

std::string autostart_command_for(const std::string& program) { return "\"" + program + "\" --tray"; }

std::optional<std::string> autostart_command() {
    try {
        const RunKey key(KEY_QUERY_VALUE);
        const std::wstring name = detail::widen(autostart_name);
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ))
            return std::nullopt;
        std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) !=
            ERROR_SUCCESS)
            return std::nullopt;
        value.resize(wcsnlen(value.c_str(), value.size()));
        return detail::narrow(value);
    } catch (const PlatformError&) {
        return std::nullopt;
    }
}

void enable_autostart(const std::string& program) {
    const RunKey key(KEY_SET_VALUE);
    const std::wstring name = detail::widen(autostart_name);
    const std::wstring value = detail::widen(autostart_command_for(program));
    const LSTATUS status =
        RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) detail::fail("write the Run value", static_cast<unsigned long>(status));
}

void disable_autostart() {
    const RunKey key(KEY_SET_VALUE);
    const std::wstring name = detail::widen(autostart_name);
    const LSTATUS status = RegDeleteValueW(key.get(), name.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        detail::fail("remove the Run value", static_cast<unsigned long>(status));
}

}  // namespace velmorane::platform
