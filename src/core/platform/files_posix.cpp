#include "core/platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>

#include "core/platform/descriptor_posix.h"
#include "core/platform/failure.h"

namespace velmorane::platform {

using detail::Descriptor;
using detail::fail;
using detail::fail_because;

namespace {

void write_all(int fd, const char* data, std::size_t size, const std::string& what) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            fail(what);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Root may write any file, so the owner's write bit is what marks a file read-only, as Wine
// and file managers show it; without write access the file is read-only too.
void refuse_read_only(const std::string& path, const struct stat& status, const std::string& what) {
    if ((status.st_mode & S_IWUSR) == 0) fail_because(what, "the file is read-only", Fault::denied);
    if (::access(path.c_str(), W_OK) != 0) fail(what);
}

// The regular file at `path` as it stands, or none when it does not exist.
bool existing_file(const std::string& path, struct stat& status, const std::string& what) {
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) return false;
        fail(what);
    }
    if (!S_ISREG(status.st_mode)) fail_because(what, "not a regular file");
    return true;
}

// `path`, an existing file that may be written, rewritten in place through `fill`.
void write_in_place(const std::string& path, const std::string& what, const std::function<void(int fd)>& fill) {
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) fail(what);
    fill(fd.get());
    if (::fsync(fd.get()) != 0) fail(what);
    fd.close(what);
}

// Writes a new file beside `target` through `fill`, then renames it over `target`. The new file
// gets the permission bits of `model` when given (else 0666 less the umask), and the owner of
// the `replaced` file when we may give it. Nothing is left behind on failure, and `target` is
// untouched until the rename. Where the folder takes no new file but the `replaced` file may be
// written, `fill` writes into it in place.
void commit_beside(const std::string& target, const struct stat* model, const struct stat* replaced,
                   const std::string& what, const std::function<void(int fd)>& fill) {
    // The file a symbolic link leads to is replaced, not the link.
    std::string path = target;
    if (replaced) {
        if (char* resolved = ::realpath(target.c_str(), nullptr)) {
            path = resolved;
            std::free(resolved);
        }
    }
    const std::string temp = detail::temporary_beside(path);
    Descriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, model ? 0600 : 0666));
    if (!fd.valid()) {
        if (replaced && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            write_in_place(path, what, fill);
            return;
        }
        fail(what);
    }
    try {
        fill(fd.get());
        // Only root may give a file away (EPERM otherwise): the new file then stays ours.
        if (replaced && ::fchown(fd.get(), replaced->st_uid, replaced->st_gid) != 0 && errno != EPERM) fail(what);
        if (model && ::fchmod(fd.get(), model->st_mode & 07777) != 0) fail(what);
        if (::fsync(fd.get()) != 0) fail(what);
        fd.close(what);
        if (::rename(temp.c_str(), path.c_str()) != 0) fail(what);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
}

}  // namespace

std::string read_file(const std::string& path) {
    const std::string what = "read " + quoted(path, '\'');
    // Non-blocking: opening a FIFO must not wait for a writer.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) fail(what);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) fail(what);
    if (!S_ISREG(status.st_mode)) fail_because(what, "not a regular file");
    const auto too_large = [&] { fail_because(what, "larger than " + std::to_string(max_file_size) + " bytes"); };
    if (static_cast<unsigned long long>(status.st_size) > max_file_size) too_large();
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            fail(what);
        }
        if (got == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (bytes.size() > max_file_size) too_large();  // it grew while being read
    }
}

void write_file(const std::string& path, const std::string& bytes) {
    const std::string what = "write " + quoted(path, '\'');
    struct stat status {};
    if (existing_file(path, status, what)) refuse_read_only(path, status, what);
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!fd.valid()) fail(what);
    write_all(fd.get(), bytes.data(), bytes.size(), what);
    fd.close(what);
}

void replace_file(const std::string& path, const std::string& bytes) {
    const std::string what = "replace " + quoted(path, '\'');
    struct stat status {};
    const bool replacing = existing_file(path, status, what);
    if (replacing) refuse_read_only(path, status, what);
    const struct stat* replaced = replacing ? &status : nullptr;
    commit_beside(path, replaced, replaced, what, [&](int fd) { write_all(fd, bytes.data(), bytes.size(), what); });
}

void remove_file(const std::string& path) {
    const std::string what = "remove " + quoted(path, '\'');
    struct stat status {};
    if (!existing_file(path, status, what)) return;
    refuse_read_only(path, status, what);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail(what);
}

void copy_file(const std::string& from, const std::string& to) {
    const std::string what = "copy " + quoted(from, '\'') + " to " + quoted(to, '\'');
    Descriptor source(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat source_status {};
    if (!source.valid() || ::fstat(source.get(), &source_status) != 0) fail(what);
    if (!S_ISREG(source_status.st_mode)) fail_because(what, quoted(from, '\'') + " is not a regular file");
    struct stat replaced {};
    const bool replacing = existing_file(to, replaced, what);
    if (replacing) refuse_read_only(to, replaced, what);

    commit_beside(to, &source_status, replacing ? &replaced : nullptr, what, [&](int fd) {
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(source.get(), buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR) continue;
                fail(what);
            }
            if (got == 0) break;
            write_all(fd, buffer, static_cast<std::size_t>(got), what);
        }
        const timespec times[2] = {source_status.st_atim, source_status.st_mtim};
        if (::futimens(fd, times) != 0) fail(what);
    });
}

}  // namespace velmorane::platform
