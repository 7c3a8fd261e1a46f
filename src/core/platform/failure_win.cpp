#include "core/platform/failure.h"

#include <windows.h>

#include "core/platform/wide_text.h"

namespace velmorane::platform::detail {

unsigned long last_error_code() { return GetLastError(); }

std::string system_reason(unsigned long code) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0) return "system error " + std::to_string(code);
    std::wstring reason(text, length);
    LocalFree(text);
    while (!reason.empty() &&
           (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L' ' || reason.back() == L'.')) {
        reason.pop_back();
    }
    return narrow(reason) + " (" + std::to_string(code) + ")";
}

Fault fault_of(unsigned long code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return Fault::missing;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT: return Fault::denied;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
        // ReplaceFileW's own: the file being replaced could not be moved aside or removed.
        case ERROR_UNABLE_TO_REMOVE_REPLACED:
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: return Fault::in_use;
        default: return Fault::other;
    }
}

}  // namespace velmorane::platform::detail
