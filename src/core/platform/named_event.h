#pragma once
// Named events, as a game signals its updates and wakes the waiters of its lock.
// Windows: the kernel's events under the exact name ("LMU_Data_Event").
// Elsewhere: absent. No game signals there (a bridge program that copies a game's page out of
// Wine copies no event): every open gives none, and readers fall back on polling.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace velmorane::platform {

class NamedEvent {
public:
    // The event `name` that another program made, opened to wait on it and to set it; none when
    // no such event exists (or, outside Windows, ever).
    static std::optional<NamedEvent> open_existing(const std::string& name);
    // The event `name`, created auto-reset and not signalled when absent, as a game's lock
    // makes its own; none outside Windows.
    static std::optional<NamedEvent> open_or_create(const std::string& name);

    NamedEvent(NamedEvent&& other) noexcept;
    NamedEvent& operator=(NamedEvent&& other) noexcept;
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;
    ~NamedEvent();

    // Waits until the event is signalled or `timeout` passes; true when it was signalled (an
    // auto-reset event is then reset, and no other waiter sees that signal).
    bool wait(std::chrono::milliseconds timeout);
    // Signals the event.
    void set();

private:
    explicit NamedEvent(std::intptr_t handle) : handle_(handle) {}
    void release() noexcept;

    std::intptr_t handle_ = 0;
};

}  // namespace velmorane::platform
