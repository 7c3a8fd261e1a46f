#include "shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "descriptor_posix.h"
#include "failure.h"

namespace velmorane::platform {

using detail::Descriptor;
using detail::fail;
using detail::fail_because;
using detail::quoted;

namespace {

constexpr char local_prefix[] = "Local\\";

std::string posix_name(const std::string& name, const std::string& what) {
    std::string rest = name;
    if (rest.compare(0, sizeof local_prefix - 1, local_prefix) == 0) rest.erase(0, sizeof local_prefix - 1);
    if (rest.empty()) fail_because(what, "empty name");
    if (rest.find('/') != std::string::npos) fail_because(what, "'/' cannot be part of a POSIX shared memory name");
    return "/" + rest;
}

// The object's descriptor, created with `size` zero bytes when absent.
int open_or_create(const std::string& object, std::size_t size, SharedMemory::Access access,
                   const std::string& what) {
    // Another process may create or remove the object between our two calls: try again then.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int created = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (created >= 0) {
            if (::ftruncate(created, static_cast<off_t>(size)) != 0) {
                const int error = errno;
                ::close(created);
                ::shm_unlink(object.c_str());
                fail(what, error);
            }
            return created;
        }
        if (errno != EEXIST) fail(what);

        const int flags = (access == SharedMemory::Access::read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC;
        const int existing = ::shm_open(object.c_str(), flags, 0);
        if (existing >= 0) {
            struct stat status {};
            if (::fstat(existing, &status) != 0) {
                const int error = errno;
                ::close(existing);
                fail(what, error);
            }
            // Never resized: the object belongs to whoever made it.
            if (static_cast<std::size_t>(status.st_size) < size) {
                ::close(existing);
                fail_because(what, "the existing mapping (" + std::to_string(status.st_size) +
                                       " bytes) is smaller than the " + std::to_string(size) + " bytes asked");
            }
            return existing;
        }
        if (errno != ENOENT) fail(what);
    }
    fail_because(what, "the object keeps appearing and disappearing");
}

}  // namespace

SharedMemory SharedMemory::open(const std::string& name, std::size_t size, Access access) {
    const std::string what = "open shared memory " + quoted(name);
    const std::string object = posix_name(name, what);
    if (size == 0) fail_because(what, "size 0");
    const Descriptor fd(open_or_create(object, size, access, what));
    const int protection = access == Access::read_only ? PROT_READ : PROT_READ | PROT_WRITE;
    void* view = ::mmap(nullptr, size, protection, MAP_SHARED, fd.get(), 0);
    if (view == MAP_FAILED) fail(what);
    return SharedMemory(static_cast<std::byte*>(view), size, nullptr);
}

void SharedMemory::remove(const std::string& name) {
    const std::string what = "remove shared memory " + quoted(name);
    if (::shm_unlink(posix_name(name, what).c_str()) != 0 && errno != ENOENT) fail(what);
}

void SharedMemory::release() noexcept {
    if (data_) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace velmorane::platform
