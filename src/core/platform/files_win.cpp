#include "core/platform/files.h"

#include <windows.h>

#include <functional>
#include <optional>

#include "core/platform/failure.h"
#include "core/platform/wide_text.h"

namespace velmorane::platform {

using detail::fail;
using detail::fail_because;
using detail::widen;

namespace {

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (valid()) CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    void close(const std::string& what) {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        if (!CloseHandle(handle)) fail(what);
    }

private:
    HANDLE handle_;
};

void write_all(HANDLE file, const char* data, std::size_t size, const std::string& what) {
    while (size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr)) fail(what);
        data += written;
        size -= written;
    }
}

// The attributes of the file at `path`, or none when it does not exist. A read-only file is
// reported; so is a folder.
std::optional<DWORD> writable_file_attributes(const std::wstring& path, const std::string& what) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return std::nullopt;
        fail(what, error);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) fail_because(what, "not a regular file");
    if (attributes & FILE_ATTRIBUTE_READONLY) fail_because(what, "the file is read-only", Fault::denied);
    return attributes;
}

// Writes a new file beside `target` through `fill`, then puts it in the place of `target`
// (ReplaceFileW keeps the replaced file's attributes and security). Nothing is left behind on
// failure, and `target` is untouched until then. Where the folder takes no new file (a game
// folder under Program Files) but the file being replaced may be written, `fill` writes into it
// in place.
void commit_beside(const std::string& target, bool replacing, const std::string& what,
                   const std::function<void(HANDLE)>& fill) {
    const std::wstring wide_target = widen(target);
    const std::wstring temp = widen(detail::temporary_beside(target));
    Handle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        if (!replacing || GetLastError() != ERROR_ACCESS_DENIED) fail(what);
        Handle in_place(CreateFileW(wide_target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!in_place.valid()) fail(what);
        fill(in_place.get());
        if (!SetEndOfFile(in_place.get()) || !FlushFileBuffers(in_place.get())) fail(what);
        in_place.close(what);
        return;
    }
    try {
        fill(file.get());
        if (!FlushFileBuffers(file.get())) fail(what);
        file.close(what);
        const BOOL placed = replacing ? ReplaceFileW(wide_target.c_str(), temp.c_str(), nullptr,
                                                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                                      : MoveFileExW(temp.c_str(), wide_target.c_str(), MOVEFILE_WRITE_THROUGH);
        if (!placed) fail(what);
    } catch (...) {
        DeleteFileW(temp.c_str());
        throw;
    }
}

}  // namespace

std::string read_file(const std::string& path) {
    const std::string what = "read " + quoted(path, '\'');
    Handle file(CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) fail(what);
    // A pipe or a device named as a file is no game's file.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) fail_because(what, "not a regular file");
    const auto too_large = [&] { fail_because(what, "larger than " + std::to_string(max_file_size) + " bytes"); };
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) fail(what);
    if (static_cast<unsigned long long>(size.QuadPart) > max_file_size) too_large();
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) fail(what);
        if (got == 0) return bytes;
        bytes.append(buffer, got);
        if (bytes.size() > max_file_size) too_large();  // it grew while being read
    }
}

void write_file(const std::string& path, const std::string& bytes) {
    const std::string what = "write " + quoted(path, '\'');
    const std::wstring wide = widen(path);
    writable_file_attributes(wide, what);
    // OPEN_ALWAYS and SetEndOfFile rather than CREATE_ALWAYS, which refuses hidden files.
    Handle file(CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
    if (!file.valid()) fail(what);
    write_all(file.get(), bytes.data(), bytes.size(), what);
    if (!SetEndOfFile(file.get())) fail(what);
    file.close(what);
}

void replace_file(const std::string& path, const std::string& bytes) {
    const std::string what = "replace " + quoted(path, '\'');
    const std::wstring wide = widen(path);
    const bool replacing = writable_file_attributes(wide, what).has_value();
    commit_beside(path, replacing, what, [&](HANDLE file) { write_all(file, bytes.data(), bytes.size(), what); });
}

void remove_file(const std::string& path) {
    const std::string what = "remove " + quoted(path, '\'');
    const std::wstring wide = widen(path);
    // Not even its folder: no file either.
    if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_PATH_NOT_FOUND) return;
    if (!writable_file_attributes(wide, what)) return;
    if (!DeleteFileW(wide.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) fail(what);
}

void copy_file(const std::string& from, const std::string& to) {
    const std::string what = "copy " + quoted(from, '\'') + " to " + quoted(to, '\'');
    const std::wstring destination = widen(to);
    writable_file_attributes(destination, what);
    const std::wstring source = widen(from);
    // CopyFileW keeps the modification time and the attributes; Wine forgets the read-only one,
    // so the attributes are set once more.
    if (!CopyFileW(source.c_str(), destination.c_str(), FALSE)) fail(what);
    const DWORD attributes = GetFileAttributesW(source.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !SetFileAttributesW(destination.c_str(), attributes)) fail(what);
}

}  // namespace velmorane::platform
