#pragma once
// An event that one side signals and one waiting thread takes: auto-reset, so that a signal wakes
// one wait and is used up by it; signals made while nobody waits are kept as one. Its native
// handle can be given to a library that signals it itself, as SimConnect's client library does
// with the event handle of SimConnect_Open:
//   - Windows: an auto-reset event (CreateEventW, not signalled at first); the handle is the
//     event's HANDLE, which the library signals with SetEvent;
//   - POSIX: an eventfd (non-blocking, closed on exec); the handle is its descriptor cast to a
//     pointer ((void*)(intptr_t)fd, never 0), which the library signals by writing an 8-byte 1 to
//     it. A wait that returns signalled reads the counter back to 0.

#include <chrono>

namespace velmorane::platform {

class WakeUpEvent {
public:
    // Throws PlatformError when the system has no event to give.
    WakeUpEvent();
    WakeUpEvent(const WakeUpEvent&) = delete;
    WakeUpEvent& operator=(const WakeUpEvent&) = delete;
    ~WakeUpEvent();

    // Any thread.
    void signal();
    // Waits until signalled, at most `timeout`; true when signalled (the signal is then used up).
    bool wait_for(std::chrono::milliseconds timeout);
    // The handle to hand to a library that signals the event, as described above.
    void* native_handle() const { return handle_; }

private:
    void* handle_;
};

}  // namespace velmorane::platform
