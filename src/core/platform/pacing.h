#pragma once
// Pauses of a few milliseconds that keep their length (Windows' default tick is 15.6 ms),
// and a pause that a stop request cuts short.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velmorane::platform {

void precise_sleep(std::chrono::microseconds duration);

class StopSignal {
public:
    // Waits `duration` (precisely, for short pauses) unless a stop is requested first.
    // Returns true when stopped.
    bool wait_for(std::chrono::microseconds duration);
    void request_stop();
    void reset();
    bool stop_requested() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool stopped_ = false;
};

}  // namespace velmorane::platform
