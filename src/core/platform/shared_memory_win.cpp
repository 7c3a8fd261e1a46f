#include "shared_memory.h"

#include <windows.h>

#include "failure.h"
#include "wide_text.h"

namespace velmorane::platform {

using detail::fail;
using detail::fail_because;
using detail::quoted;

SharedMemory SharedMemory::open(const std::string& name, std::size_t size, Access access) {
    const std::string what = "open shared memory " + quoted(name);
    // An empty name would give an unnamed mapping that nobody else can see.
    if (name.empty()) fail_because(what, "empty name");
    if (size == 0) fail_because(what, "size 0");
    const auto size64 = static_cast<unsigned long long>(size);
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(size64 >> 32),
                                        static_cast<DWORD>(size64), detail::widen(name).c_str());
    if (!mapping) fail(what);
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    void* view = MapViewOfFile(mapping, access == Access::read_only ? FILE_MAP_READ : FILE_MAP_WRITE, 0, 0, size);
    if (!view) {
        const DWORD error = GetLastError();
        CloseHandle(mapping);
        // An existing mapping keeps its size, so a view larger than it fails.
        if (existed) {
            fail_because(what, "the existing mapping is smaller than the " + std::to_string(size) +
                                   " bytes asked (" + detail::system_reason(error) + ")");
        }
        fail(what, error);
    }
    return SharedMemory(static_cast<std::byte*>(view), size, mapping);
}

void SharedMemory::remove(const std::string&) {}

void SharedMemory::release() noexcept {
    if (data_) UnmapViewOfFile(data_);
    if (handle_) CloseHandle(handle_);
    data_ = nullptr;
    size_ = 0;
    handle_ = nullptr;
}

}  // namespace velmorane::platform
