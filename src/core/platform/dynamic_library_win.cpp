#include "core/platform/dynamic_library.h"

#include <windows.h>

#include <filesystem>

#include "core/platform/failure.h"
#include "core/platform/wide_text.h"

namespace velmorane::platform {

DynamicLibrary DynamicLibrary::load(const std::string& full_path) {
    const std::string what = "load library " + quoted(full_path, '\'');
    std::error_code ec;
    // Dependencies are then looked for beside the library first; that needs backslashes.
    const std::wstring path =
        std::filesystem::absolute(std::filesystem::u8path(full_path), ec).make_preferred().wstring();
    if (ec) detail::fail_because(what, ec.message());
    // No message box for a missing dependency: the failure is reported to the caller.
    DWORD previous_mode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_mode);
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD error = GetLastError();
    SetThreadErrorMode(previous_mode, nullptr);
    if (!module) detail::fail(what, error);
    return DynamicLibrary(module);
}

void* DynamicLibrary::symbol(const char* name) const {
    return handle_ ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name)) : nullptr;
}

void DynamicLibrary::release() noexcept {
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
}

}  // namespace velmorane::platform
