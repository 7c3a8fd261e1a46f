#include "core/platform/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/platform/descriptor_posix.h"
#include "core/platform/failure.h"

namespace velmorane::platform {

using detail::Descriptor;
using detail::fail;
using detail::fail_because;

namespace {

constexpr char local_prefix[] = "Local\\";

std::string posix_name(const std::string& name, const std::string& what) {
    std::string rest = name;
    if (rest.compare(0, sizeof local_prefix - 1, local_prefix) == 0) rest.erase(0, sizeof local_prefix - 1);
    if (rest.empty()) fail_because(what, "empty name");
    if (rest.find('/') != std::string::npos) fail_because(what, "'/' cannot be part of a POSIX shared memory name");
    return "/" + rest;
}

// The size of the object open as `fd`, once it is shown to be shared memory: a regular object,
// not a FIFO or a device that someone named like a game's page.
std::size_t object_size(int fd, const std::string& what) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) fail(what);
    if (!S_ISREG(status.st_mode)) fail_because(what, "not a shared memory object");
    return static_cast<std::size_t>(status.st_size);
}

// Non-blocking: opening a FIFO must not wait for a writer.
constexpr int open_flags = O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW;

struct Opened {
    int fd;
    std::size_t size;  // the object's
};

// The object's descriptor, created with `size` zero bytes when absent; an existing object must
// hold `least` bytes.
Opened open_or_create(const std::string& object, std::size_t least, std::size_t size, SharedMemory::Access access,
                      const std::string& what) {
    // Another process may create or remove the object between our two calls: try again then.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int created = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL | open_flags, 0666);
        if (created >= 0) {
            if (::ftruncate(created, static_cast<off_t>(size)) != 0) {
                const int error = errno;
                ::close(created);
                ::shm_unlink(object.c_str());
                fail(what, error);
            }
            return {created, size};
        }
        if (errno != EEXIST) fail(what);

        const int flags = (access == SharedMemory::Access::read_only ? O_RDONLY : O_RDWR) | open_flags;
        Descriptor existing(::shm_open(object.c_str(), flags, 0));
        if (existing.valid()) {
            // Never resized: the object belongs to whoever made it.
            const std::size_t existing_size = object_size(existing.get(), what);
            if (existing_size < least) {
                fail_because(what, "the existing mapping (" + std::to_string(existing_size) +
                                       " bytes) is smaller than the " + std::to_string(least) + " bytes asked");
            }
            return {existing.release(), existing_size};
        }
        if (errno != ENOENT) fail(what);
    }
    fail_because(what, "the object keeps appearing and disappearing");
}

}  // namespace

SharedMemory SharedMemory::open(const std::string& name, std::size_t size, Access access) {
    return open_from(name, size, size, access);
}

SharedMemory SharedMemory::open_from(const std::string& name, std::size_t least, std::size_t size, Access access) {
    const std::string what = "open shared memory " + quoted(name, '\'');
    const std::string object = posix_name(name, what);
    if (least == 0) fail_because(what, "size 0");
    if (least > size) fail_because(what, "a least size above the size");
    const Opened opened = open_or_create(object, least, size, access, what);
    Descriptor fd(opened.fd);
    const std::size_t view_size = std::min(size, opened.size);
    const int protection = access == Access::read_only ? PROT_READ : PROT_READ | PROT_WRITE;
    void* view = ::mmap(nullptr, view_size, protection, MAP_SHARED, fd.get(), 0);
    if (view == MAP_FAILED) fail(what);
    return SharedMemory(static_cast<std::byte*>(view), true, view_size, fd.release(), name);
}

std::optional<SharedMemory> SharedMemory::open_existing(const std::string& name) {
    const std::string what = "open shared memory " + quoted(name, '\'');
    Descriptor fd(::shm_open(posix_name(name, what).c_str(), O_RDONLY | open_flags, 0));
    if (!fd.valid()) {
        if (errno == ENOENT) return std::nullopt;
        fail(what);
    }
    // Not mapped: read() reads the object itself.
    const std::size_t size = object_size(fd.get(), what);
    return SharedMemory(nullptr, false, size, fd.release(), name);
}

void SharedMemory::remove(const std::string& name) {
    const std::string what = "remove shared memory " + quoted(name, '\'');
    if (::shm_unlink(posix_name(name, what).c_str()) != 0 && errno != ENOENT) fail(what);
}

void SharedMemory::read(std::size_t offset, void* out, std::size_t count) const {
    auto* to = static_cast<char*>(out);
    while (count > 0) {
        const ssize_t got = ::pread(static_cast<int>(handle_), to, count, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) continue;
            fail("read shared memory " + quoted(name_, '\''));
        }
        if (got == 0)
            fail_because("read shared memory " + quoted(name_, '\''),
                         "the object ends before byte " + std::to_string(offset + count));
        to += got;
        offset += static_cast<std::size_t>(got);
        count -= static_cast<std::size_t>(got);
    }
}

void SharedMemory::release() noexcept {
    if (data_) ::munmap(data_, size_);
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    data_ = nullptr;
    shown_ = false;
    size_ = 0;
    handle_ = -1;
}

}  // namespace velmorane::platform
