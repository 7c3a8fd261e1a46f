#include "core/platform/shared_memory.h"

#include <windows.h>

#include <cstring>

#include "core/platform/failure.h"
#include "core/platform/wide_text.h"

namespace velmorane::platform {

using detail::fail;
using detail::fail_because;

SharedMemory SharedMemory::open(const std::string& name, std::size_t size, Access access) {
    return open_from(name, size, size, access);
}

SharedMemory SharedMemory::open_from(const std::string& name, std::size_t least, std::size_t size, Access access) {
    const std::string what = "open shared memory " + quoted(name, '\'');
    // An empty name would give an unnamed mapping that nobody else can see.
    if (name.empty()) fail_because(what, "empty name");
    if (least == 0) fail_because(what, "size 0");
    if (least > size) fail_because(what, "a least size above the size");
    const auto size64 = static_cast<unsigned long long>(size);
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(size64 >> 32),
                                        static_cast<DWORD>(size64), detail::widen(name).c_str());
    if (!mapping) fail(what);
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    const DWORD view_access = access == Access::read_only ? FILE_MAP_READ : FILE_MAP_WRITE;
    void* view = MapViewOfFile(mapping, view_access, 0, 0, size);
    // An existing mapping keeps its size, so a view larger than it fails: one of the least size
    // may not.
    if (!view && existed && least < size) {
        view = MapViewOfFile(mapping, view_access, 0, 0, least);
        if (view) size = least;
    }
    if (!view) {
        const DWORD error = GetLastError();
        CloseHandle(mapping);
        if (existed) {
            fail_because(what, "the existing mapping is smaller than the " + std::to_string(least) + " bytes asked (" +
                                   detail::system_reason(error) + ")");
        }
        fail(what, error);
    }
    return SharedMemory(static_cast<std::byte*>(view), true, size, reinterpret_cast<std::intptr_t>(mapping), name);
}

std::optional<SharedMemory> SharedMemory::open_existing(const std::string& name) {
    const std::string what = "open shared memory " + quoted(name, '\'');
    if (name.empty()) fail_because(what, "empty name");
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, detail::widen(name).c_str());
    if (!mapping) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::nullopt;
        fail(what);
    }
    // The whole section: a view of size 0 reaches its end, and the view's region tells its size.
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    MEMORY_BASIC_INFORMATION region{};
    if (!view || VirtualQuery(view, &region, sizeof region) == 0) {
        const DWORD error = GetLastError();
        if (view) UnmapViewOfFile(view);
        CloseHandle(mapping);
        fail(what, error);
    }
    // A section never shrinks while a view of it lives: read() copies from the view.
    return SharedMemory(static_cast<std::byte*>(view), false, region.RegionSize,
                        reinterpret_cast<std::intptr_t>(mapping), name);
}

void SharedMemory::remove(const std::string&) {}

void SharedMemory::read(std::size_t offset, void* out, std::size_t count) const {
    if (offset > size_ || count > size_ - offset)
        fail_because("read shared memory " + quoted(name_, '\''),
                     "the mapping ends before byte " + std::to_string(offset + count));
    std::memcpy(out, data_ + offset, count);
}

void SharedMemory::release() noexcept {
    if (data_) UnmapViewOfFile(data_);
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    data_ = nullptr;
    shown_ = false;
    size_ = 0;
    handle_ = -1;
}

}  // namespace velmorane::platform
