#pragma once
// Named shared memory, as games publish their telemetry.
// Windows: a paging-file mapping under the exact name ("Local\acpmf_physics",
// "$rFactor2SMMP_Telemetry$"). It lives while a handle to it is open: ours, the game's, or another
// reader's.
// Linux: the POSIX object "/NAME", where NAME is the Windows name without a leading "Local\" (as
// the bridges that expose games running under Wine or Proton name them); other backslashes are
// kept as they are, and a '/' is refused. The object lives until it is removed.
//
// Reading: read() copies bytes out. On Linux it reads the object rather than a mapping of it, so
// an object that another program shrinks meanwhile gives a short read, reported as an error,
// never a bus error. Opening never blocks: a FIFO or a device planted under the name is refused.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace velmorane::platform {

class SharedMemory {
public:
    enum class Access { read_only, read_write };

    // Opens the mapping `name`, creating it zero-filled when absent, and maps its first `size`
    // bytes. An existing mapping larger than `size` is left as it is; a smaller one is an error.
    // Writing through a read-only view is an access violation. For the buffers whose readers
    // share them with their writer, and for stand-in games. Throws PlatformError.
    static SharedMemory open(const std::string& name, std::size_t size, Access access);

    // The same for a mapping that its publishers make in several sizes: created at `size` bytes
    // when absent; an existing one is taken from `least` bytes up, and its view is then the
    // smaller of its size and `size` (size() tells). On Windows, where a mapping's size is known
    // only to the page, a view of `size` bytes is made when the mapping gives it.
    static SharedMemory open_from(const std::string& name, std::size_t least, std::size_t size, Access access);

    // The mapping `name` that another program publishes, read-only, at its own size (on Windows,
    // rounded up to whole pages of memory); never created here. None when no such mapping
    // exists. PlatformError when it exists but cannot be opened, or is not shared memory.
    // Only read() reads it.
    static std::optional<SharedMemory> open_existing(const std::string& name);

    // Removes the POSIX object of `name`, so that the next open creates it afresh; an absent
    // object is fine. For tests and stand-in games on Linux; nothing to do on Windows, where a
    // mapping goes with its last handle. Throws PlatformError.
    static void remove(const std::string& name);

    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    ~SharedMemory();

    // The view of a mapping made by open(); nullptr for one made by open_existing().
    const std::byte* data() const { return shown_ ? data_ : nullptr; }
    std::byte* data() { return shown_ ? data_ : nullptr; }  // read_write views only
    std::size_t size() const { return size_; }

    // Copies `count` bytes from `offset` into `out`. PlatformError when the mapping does not
    // hold them (any more).
    void read(std::size_t offset, void* out, std::size_t count) const;

private:
    SharedMemory(std::byte* data, bool shown, std::size_t size, std::intptr_t handle, std::string name)
        : data_(data), shown_(shown), size_(size), handle_(handle), name_(std::move(name)) {}
    void release() noexcept;

    std::byte* data_ = nullptr;  // the view, when mapped
    bool shown_ = false;         // whether data() gives the view
    std::size_t size_ = 0;
    std::intptr_t handle_ = -1;  // the mapping's handle on Windows, the object's descriptor on POSIX
    std::string name_;           // for the reasons of failures
};

}  // namespace velmorane::platform
