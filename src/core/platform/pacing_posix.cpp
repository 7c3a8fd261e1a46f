#include "core/platform/pacing.h"

#include <time.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>

namespace velmorane::platform {

void precise_sleep(std::chrono::microseconds duration) {
    if (duration.count() <= 0) return;
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const long long nanoseconds = deadline.tv_nsec + static_cast<long long>(duration.count()) * 1000;
    deadline.tv_sec += static_cast<time_t>(nanoseconds / 1000000000);
    deadline.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

// The condition variable waits on the monotonic clock to the deadline itself, with the same
// precision as clock_nanosleep.
struct StopSignal::Impl {
    mutable std::mutex mutex;
    std::condition_variable stopped_changed;
    bool stopped = false;
};

StopSignal::StopSignal() : impl_(std::make_unique<Impl>()) {}
StopSignal::~StopSignal() = default;

bool StopSignal::wait_for(std::chrono::microseconds duration) {
    std::unique_lock lock(impl_->mutex);
    return impl_->stopped_changed.wait_until(lock, std::chrono::steady_clock::now() + duration,
                                             [this] { return impl_->stopped; });
}

void StopSignal::request_stop() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopped = true;
    }
    impl_->stopped_changed.notify_all();
}

void StopSignal::reset() {
    std::lock_guard lock(impl_->mutex);
    impl_->stopped = false;
}

bool StopSignal::stop_requested() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->stopped;
}

}  // namespace velmorane::platform
