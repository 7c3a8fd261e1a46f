#pragma once
// Named shared memory, as games publish their telemetry.
// Windows: a paging-file mapping under the exact name ("Local\acpmf_physics",
// "$rFactor2SMMP_Telemetry$"). It lives while a handle to it is open: ours, the game's, or another
// reader's.
// Linux: the POSIX object "/NAME", where NAME is the Windows name without a leading "Local\" (as
// the bridges that expose games running under Wine or Proton name them); other backslashes are
// kept as they are, and a '/' is refused. The object lives until it is removed, so an object
// created here stays, zero-filled, for the next reader: the same as a game that has not written
// yet.

#include <cstddef>
#include <string>

namespace velmorane::platform {

class SharedMemory {
public:
    enum class Access { read_only, read_write };

    // Opens the mapping `name`, creating it zero-filled when absent, and maps its first `size`
    // bytes. An existing mapping larger than `size` is left as it is; a smaller one is an error.
    // Writing through a read-only view is an access violation. Throws PlatformError.
    static SharedMemory open(const std::string& name, std::size_t size, Access access);

    // Removes the POSIX object of `name`, so that the next open creates it afresh; an absent
    // object is fine. For tests and stand-in games on Linux; nothing to do on Windows, where a
    // mapping goes with its last handle. Throws PlatformError.
    static void remove(const std::string& name);

    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    ~SharedMemory();

    const std::byte* data() const { return data_; }
    std::byte* data() { return data_; }  // read_write views only
    std::size_t size() const { return size_; }

private:
    SharedMemory(std::byte* data, std::size_t size, void* handle) : data_(data), size_(size), handle_(handle) {}
    void release() noexcept;

    std::byte* data_ = nullptr;
    std::size_t size_ = 0;
    void* handle_ = nullptr;  // the mapping's handle on Windows; unused on POSIX
};

}  // namespace velmorane::platform
