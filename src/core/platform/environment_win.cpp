#include "core/platform/environment.h"

#include <windows.h>

#include <vector>

#include "core/platform/wide_text.h"

namespace velmorane::platform {

std::optional<std::string> environment_variable(const std::string& name) {
    const std::wstring wide_name = detail::widen(name);
    std::vector<wchar_t> value(256);
    for (;;) {
        const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), DWORD(value.size()));
        if (length == 0) return std::nullopt;
        if (length < value.size()) return detail::narrow(std::wstring(value.data(), length));
        value.resize(length);  // the size it needs, its terminating zero included
    }
}

}  // namespace velmorane::platform
