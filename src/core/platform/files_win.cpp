#include "files.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <optional>

#include "failure.h"
#include "wide_text.h"

namespace velmorane::platform {

using detail::fail;
using detail::fail_because;
using detail::quoted;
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
    if (attributes & FILE_ATTRIBUTE_READONLY) fail_because(what, "the file is read-only");
    return attributes;
}

// Writes a new file beside `target` through `fill`, then puts it in the place of `target`
// (ReplaceFileW keeps the replaced file's attributes and security). Nothing is left behind on
// failure, and `target` is untouched until then.
void commit_beside(const std::wstring& target, bool replacing, const std::string& what,
                   const std::function<void(HANDLE)>& fill) {
    static std::atomic<unsigned> counter{0};
    const std::wstring temp =
        target + L".velmorane-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
    Handle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) fail(what);
    try {
        fill(file.get());
        if (!FlushFileBuffers(file.get())) fail(what);
        file.close(what);
        const BOOL placed = replacing
                                ? ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                                               REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                                : MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
        if (!placed) fail(what);
    } catch (...) {
        DeleteFileW(temp.c_str());
        throw;
    }
}

}  // namespace

std::string read_file(const std::string& path) {
    const std::string what = "read " + quoted(path);
    Handle file(CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) fail(what);
    std::string bytes;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) fail(what);
        if (got == 0) return bytes;
        bytes.append(buffer, got);
    }
}

void write_file(const std::string& path, const std::string& bytes) {
    const std::string what = "write " + quoted(path);
    const std::wstring wide = widen(path);
    writable_file_attributes(wide, what);
    // OPEN_ALWAYS and SetEndOfFile rather than CREATE_ALWAYS, which refuses hidden files.
    Handle file(
        CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) fail(what);
    write_all(file.get(), bytes.data(), bytes.size(), what);
    if (!SetEndOfFile(file.get())) fail(what);
    file.close(what);
}

void replace_file(const std::string& path, const std::string& bytes) {
    const std::string what = "replace " + quoted(path);
    const std::wstring wide = widen(path);
    const bool replacing = writable_file_attributes(wide, what).has_value();
    commit_beside(wide, replacing, what,
                  [&](HANDLE file) { write_all(file, bytes.data(), bytes.size(), what); });
}

void copy_file(const std::string& from, const std::string& to) {
    const std::string what = "copy " + quoted(from) + " to " + quoted(to);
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
