#include "core/platform/arguments.h"

#include <windows.h>
#include <shellapi.h>

#include "core/platform/wide_text.h"

namespace velmorane::platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::vector<std::string> out;
    for (int i = 1; i < count; ++i) out.push_back(detail::narrow(wide[i]));
    LocalFree(wide);
    return out;
}

}  // namespace velmorane::platform
