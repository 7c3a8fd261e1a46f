#include "core/platform/processes.h"

#include <windows.h>
#include <tlhelp32.h>

#include <functional>

#include "core/platform/wide_text.h"

namespace velmorane::platform {

namespace {

// Calls `visit` for every process of a fresh snapshot until it answers false.
void for_each_process(const std::function<bool(const PROCESSENTRY32W&)>& visit) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && visit(entry); more = Process32NextW(snapshot, &entry)) {
    }
    CloseHandle(snapshot);
}

std::string file_name_of(const std::wstring& path) {
    const auto cut = path.find_last_of(L"\\/");
    return detail::narrow(cut == std::wstring::npos ? path : path.substr(cut + 1));
}

}  // namespace

std::vector<ProcessId> process_ids() {
    std::vector<ProcessId> ids;
    for_each_process([&](const PROCESSENTRY32W& entry) {
        ids.push_back(entry.th32ProcessID);
        return true;
    });
    return ids;
}

std::vector<RunningProgram> running_programs() {
    // The snapshot names every process itself: no process is opened.
    std::vector<RunningProgram> programs;
    for_each_process([&](const PROCESSENTRY32W& entry) {
        if (entry.th32ProcessID != 0) programs.push_back({entry.th32ProcessID, file_name_of(entry.szExeFile)});
        return true;
    });
    return programs;
}

ProcessId current_process_id() { return GetCurrentProcessId(); }

bool process_alive(ProcessId id) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;  // another user's: it runs
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

std::optional<std::string> executable_name(ProcessId id) {
    if (const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id)) {
        DWORD exit_code = 0;
        wchar_t path[32768];
        DWORD length = sizeof path / sizeof path[0];
        const bool running = GetExitCodeProcess(process, &exit_code) && exit_code == STILL_ACTIVE;
        const bool named = running && QueryFullProcessImageNameW(process, 0, path, &length);
        CloseHandle(process);
        if (!running) return std::nullopt;
        if (named) return file_name_of(std::wstring(path, length));
    } else if (GetLastError() == ERROR_INVALID_PARAMETER) {
        return std::nullopt;  // no such process
    }
    // A process we may not open (a system or protected one): the snapshot still names it.
    std::optional<std::string> name;
    for_each_process([&](const PROCESSENTRY32W& entry) {
        if (entry.th32ProcessID != id) return true;
        name = file_name_of(entry.szExeFile);
        return false;
    });
    return name;
}

}  // namespace velmorane::platform
