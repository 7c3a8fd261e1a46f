#pragma once
// Pauses of a few milliseconds that keep their length (Windows' default tick is 15.6 ms, which
// would turn a 5 ms pause into 15.6 ms), and a pause that a stop request cuts short at once.

#include <chrono>
#include <memory>

namespace velmorane::platform {

// Sleeps `duration` without spinning. Windows: a high-resolution waitable timer (or, where the
// system has none, a plain one with a 1 ms tick); POSIX: clock_nanosleep.
void precise_sleep(std::chrono::microseconds duration);

// A stop request shared between a worker and the thread that stops it.
class StopSignal {
public:
    // Throws PlatformError when the system has no event to give (Windows).
    StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;
    ~StopSignal();

    // Waits `duration`, as precisely as precise_sleep, unless a stop is requested first or
    // meanwhile. Returns true when stopped.
    bool wait_for(std::chrono::microseconds duration);
    // Any thread. Wakes every wait at once; later waits return at once until reset().
    void request_stop();
    void reset();
    bool stop_requested() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmorane::platform
