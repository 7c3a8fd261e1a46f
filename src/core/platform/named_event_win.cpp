#include "core/platform/named_event.h"

#include <windows.h>

#include <utility>

#include "core/platform/failure.h"
#include "core/platform/wide_text.h"

namespace velmorane::platform {

using detail::fail;

namespace {
HANDLE as_handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
}  // namespace

std::optional<NamedEvent> NamedEvent::open_existing(const std::string& name) {
    HANDLE event = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, detail::widen(name).c_str());
    if (!event) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::nullopt;
        fail("open event " + quoted(name, '\''));
    }
    return NamedEvent(reinterpret_cast<std::intptr_t>(event));
}

std::optional<NamedEvent> NamedEvent::open_or_create(const std::string& name) {
    // Auto-reset, not signalled; an existing event is opened as it is.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, detail::widen(name).c_str());
    if (!event) fail("create event " + quoted(name, '\''));
    return NamedEvent(reinterpret_cast<std::intptr_t>(event));
}

NamedEvent::NamedEvent(NamedEvent&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}

NamedEvent& NamedEvent::operator=(NamedEvent&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

NamedEvent::~NamedEvent() { release(); }

void NamedEvent::release() noexcept {
    if (handle_) CloseHandle(as_handle(handle_));
    handle_ = 0;
}

bool NamedEvent::wait(std::chrono::milliseconds timeout) {
    const auto ms = timeout.count() < 0 ? 0 : static_cast<DWORD>(timeout.count());
    return WaitForSingleObject(as_handle(handle_), ms) == WAIT_OBJECT_0;
}

void NamedEvent::set() {
    if (!SetEvent(as_handle(handle_))) fail("set an event");
}

}  // namespace velmorane::platform
