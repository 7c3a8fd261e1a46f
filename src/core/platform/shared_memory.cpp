// The parts of shared_memory.h common to every system.
#include "core/platform/shared_memory.h"

#include <utility>

namespace velmorane::platform {

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      shown_(std::exchange(other.shown_, false)),
      size_(std::exchange(other.size_, 0)),
      handle_(std::exchange(other.handle_, -1)),
      name_(std::move(other.name_)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        shown_ = std::exchange(other.shown_, false);
        size_ = std::exchange(other.size_, 0);
        handle_ = std::exchange(other.handle_, -1);
        name_ = std::move(other.name_);
    }
    return *this;
}

SharedMemory::~SharedMemory() { release(); }

}  // namespace velmorane::platform
