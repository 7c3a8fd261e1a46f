#pragma once
// For the POSIX implementations in this folder: a file descriptor closed on destruction.

#include <unistd.h>

#include <string>

#include "core/platform/failure.h"

namespace velmorane::platform::detail {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Gives the descriptor up to the caller, who closes it.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now, reporting a failed close (the last chance to hear of a failed write).
    void close(const std::string& what) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) fail(what);
    }

private:
    int fd_;
};

}  // namespace velmorane::platform::detail
