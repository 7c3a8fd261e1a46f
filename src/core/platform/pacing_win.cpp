#include "core/platform/pacing.h"

#include <windows.h>

#include <mutex>

#include "core/platform/failure.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace velmorane::platform {

namespace {

// One waitable timer per thread. The high-resolution kind (Windows 10 1803 and later) keeps
// short pauses without touching the system tick; elsewhere (older systems, Wine) a plain timer
// is used with the tick raised to 1 ms for the rest of the process.
class ThreadTimer {
public:
    ThreadTimer() {
        timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        if (!timer_) {
            static std::once_flag tick_raised;
            std::call_once(tick_raised, [] { timeBeginPeriod(1); });
            timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        }
    }
    ThreadTimer(const ThreadTimer&) = delete;
    ThreadTimer& operator=(const ThreadTimer&) = delete;
    ~ThreadTimer() {
        if (timer_) CloseHandle(timer_);
    }

    // Arms the timer to fire after `duration`; false when this thread has no timer.
    bool arm(std::chrono::microseconds duration) {
        LARGE_INTEGER due{};
        due.QuadPart = -static_cast<LONGLONG>(duration.count()) * 10;  // relative, in 100 ns
        return timer_ && SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE);
    }
    HANDLE handle() const { return timer_; }

private:
    HANDLE timer_ = nullptr;
};

ThreadTimer& thread_timer() {
    thread_local ThreadTimer timer;
    return timer;
}

// Without any timer, the 1 ms tick rounds each pause up to a whole millisecond.
DWORD whole_milliseconds(std::chrono::microseconds duration) {
    return static_cast<DWORD>((duration.count() + 999) / 1000);
}

}  // namespace

void precise_sleep(std::chrono::microseconds duration) {
    if (duration.count() <= 0) return;
    ThreadTimer& timer = thread_timer();
    if (timer.arm(duration)) {
        WaitForSingleObject(timer.handle(), INFINITE);
    } else {
        Sleep(whole_milliseconds(duration));
    }
}

struct StopSignal::Impl {
    HANDLE stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // manual reset
    Impl() {
        if (!stopped) detail::fail("create a stop event");
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() { CloseHandle(stopped); }
};

StopSignal::StopSignal() : impl_(std::make_unique<Impl>()) {}
StopSignal::~StopSignal() = default;

bool StopSignal::wait_for(std::chrono::microseconds duration) {
    if (duration.count() <= 0) return stop_requested();
    ThreadTimer& timer = thread_timer();
    if (!timer.arm(duration)) {
        return WaitForSingleObject(impl_->stopped, whole_milliseconds(duration)) == WAIT_OBJECT_0;
    }
    const HANDLE handles[] = {impl_->stopped, timer.handle()};
    const DWORD woken = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (woken == WAIT_OBJECT_0) {
        CancelWaitableTimer(timer.handle());
        return true;
    }
    return false;
}

void StopSignal::request_stop() { SetEvent(impl_->stopped); }

void StopSignal::reset() { ResetEvent(impl_->stopped); }

bool StopSignal::stop_requested() const { return WaitForSingleObject(impl_->stopped, 0) == WAIT_OBJECT_0; }

}  // namespace velmorane::platform
