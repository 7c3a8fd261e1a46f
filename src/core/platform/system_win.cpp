#include "core/platform/system.h"

#include <windows.h>
#include <psapi.h>
#include <winternl.h>

#include <cstddef>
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
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) return count;
    // Wine counts none: the process's own among every handle of the system.
    using Query = NTSTATUS(NTAPI*)(SYSTEM_INFORMATION_CLASS, PVOID, ULONG, PULONG);
    const auto query =
        reinterpret_cast<Query>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation"));
    if (!query) return 0;
    constexpr NTSTATUS too_small = static_cast<NTSTATUS>(0xC0000004L);  // STATUS_INFO_LENGTH_MISMATCH
    std::vector<std::byte> buffer(1 << 16);
    NTSTATUS status;
    while ((status = query(SystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), nullptr)) ==
           too_small)
        buffer.resize(buffer.size() * 2);
    if (status != 0) return 0;
    const auto* handles = reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(buffer.data());
    const DWORD self = GetCurrentProcessId();
    std::size_t own = 0;
    for (ULONG i = 0; i < handles->Count; ++i)
        if (handles->Handle[i].OwnerPid == self) ++own;
    return own;
}

}  // namespace velmorane::platform
