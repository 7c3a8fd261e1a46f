#pragma once
// Named shared memory, as games publish their telemetry.
// Windows: a paging-file mapping under the exact name ("Local\acpmf_physics").
// Linux: the POSIX object named after the Windows name without "Local\".

#include <cstddef>
#include <string>

namespace velmorane::platform {

class SharedMemory {
public:
    enum class Access { read_only, read_write };

    // Opens the mapping `name`, creating it zero-filled when absent, and maps `size` bytes.
    // An existing mapping larger than `size` is left as it is; a smaller one is an error.
    // Throws PlatformError.
    static SharedMemory open(const std::string& name, std::size_t size, Access access);

    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    ~SharedMemory();

    const std::byte* data() const { return data_; }
    std::byte* data() { return data_; }  // read_write views only
    std::size_t size() const { return size_; }

private:
    SharedMemory() = default;
    void release() noexcept;

    std::byte* data_ = nullptr;
    std::size_t size_ = 0;
    void* handle_ = nullptr;  // Windows mapping handle; unused on POSIX
};

}  // namespace velmorane::platform
