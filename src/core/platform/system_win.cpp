#include "core/platform/system.h"

#include <windows.h>
#include <psapi.h>

#include <vector>

#include "core/platform/wide_text.h"

namespace velmorane::platform {

std::string user_name() {
    wchar_t name[257] = {};  // UNLEN + 1
    DWORD length = sizeof name / sizeof name[0];
    if (!GetUserNameW(name, &length) || length == 0) return {};
    return detail::narrow(name);
}

std::string program_folder() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            std::wstring folder(path.data(), length);
            return detail::narrow(folder.substr(0, folder.find_last_of(L"\\/")));
        }
        path.resize(path.size() * 2);
    }
}

std::string state_folder() { return "C:\\Configurateur Velmorane\\Datas"; }

namespace {

// Kernel and user time, in 100 ns ticks.
std::chrono::microseconds used(const FILETIME& kernel, const FILETIME& user) {
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return std::chrono::microseconds((ticks(kernel) + ticks(user)) / 10);
}

}  // namespace

std::chrono::microseconds process_cpu_time() {
    FILETIME created{}, ended{}, kernel{}, user{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return {};
    return used(kernel, user);
}

std::chrono::microseconds thread_cpu_time() {
    FILETIME created{}, ended{}, kernel{}, user{};
    if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) return {};
    return used(kernel, user);
}

std::optional<unsigned long long> context_switches() { return std::nullopt; }

std::size_t resident_memory() {
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.WorkingSetSize;
}

std::size_t open_handles() {
    DWORD count = 0;
    if (!GetProcessHandleCount(GetCurrentProcess(), &count)) return 0;
    return count;
}

}  // namespace velmorane::platform
