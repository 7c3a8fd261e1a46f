// How Windows mapping names become POSIX shared memory objects: the Linux bridges that expose
// games running under Wine or Proton rely on exactly these names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/platform/error.h"
#include "core/platform/shared_memory.h"
#include "support/unique_name.h"

namespace velmorane::platform {
namespace {

// The size of the POSIX object "/name", or -1 when there is none.
long object_size(const std::string& object) {
    const int fd = shm_open(object.c_str(), O_RDONLY, 0);
    if (fd < 0) return -1;
    struct stat status {};
    fstat(fd, &status);
    close(fd);
    return static_cast<long>(status.st_size);
}

TEST(SharedMemoryNames, WindowsNamesMapToPosixObjects) {
    const std::string stem = testing::unique_name("velmorane_test");
    const struct {
        std::string windows;
        std::string posix;
    } cases[] = {
        {"Local\\" + stem, "/" + stem},
        {"$" + stem + "$", "/$" + stem + "$"},
        {"Global\\" + stem, "/Global\\" + stem},
        {"Local\\" + stem + "\\inner", "/" + stem + "\\inner"},
    };
    for (const auto& c : cases) {
        SharedMemory::open(c.windows, 1000, SharedMemory::Access::read_only);
        EXPECT_EQ(object_size(c.posix), 1000) << c.windows;
        SharedMemory::remove(c.windows);
        EXPECT_EQ(object_size(c.posix), -1) << c.windows;
        SharedMemory::remove(c.windows);  // absent: fine
    }
}

TEST(SharedMemoryNames, NamesThatCannotBeObjectsAreErrors) {
    for (const std::string name : {"Local\\", "a/b", "Local\\a/b"}) {
        EXPECT_THROW(SharedMemory::open(name, 4096, SharedMemory::Access::read_write), PlatformError) << name;
        EXPECT_THROW(SharedMemory::remove(name), PlatformError) << name;
    }
}

TEST(SharedMemoryNames, ALargerObjectIsNeverShrunk) {
    const std::string name = testing::unique_name("velmorane_test");
    const std::string object = "/" + name;
    const int fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 1 << 20), 0);
    close(fd);
    {
        auto view = SharedMemory::open(name, 4096, SharedMemory::Access::read_write);
        std::memcpy(view.data(), "x", 1);
    }
    EXPECT_EQ(object_size(object), 1 << 20);
    SharedMemory::remove(name);
}

}  // namespace
}  // namespace velmorane::platform
