#include "core/platform/wake_up.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "core/platform/failure.h"

namespace velmorane::platform {

namespace {

int descriptor_of(void* handle) { return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)); }

int open_eventfd() {
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) detail::fail("eventfd");
    if (fd == 0) {
        // Descriptor 0 would read as a null handle: "no event" for the library.
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
        ::close(fd);
        if (moved < 0) detail::fail("fcntl");
        fd = moved;
    }
    return fd;
}

}  // namespace

WakeUpEvent::WakeUpEvent() : handle_(reinterpret_cast<void*>(static_cast<std::intptr_t>(open_eventfd()))) {}

WakeUpEvent::~WakeUpEvent() { ::close(descriptor_of(handle_)); }

void WakeUpEvent::signal() {
    const std::uint64_t one = 1;
    while (::write(descriptor_of(handle_), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool WakeUpEvent::wait_for(std::chrono::milliseconds timeout) {
    const int fd = descriptor_of(handle_);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::uint64_t count = 0;
        if (::read(fd, &count, sizeof count) == sizeof count) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        // Woken, interrupted or timed out: the read above tells.
        ::poll(&p, 1, static_cast<int>(left.count()) + 1);
    }
}

}  // namespace velmorane::platform
