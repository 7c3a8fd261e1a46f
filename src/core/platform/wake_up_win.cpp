#include "core/platform/wake_up.h"

#include <windows.h>

#include "core/platform/failure.h"

namespace velmorane::platform {

WakeUpEvent::WakeUpEvent() : handle_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    if (!handle_) detail::fail("CreateEventW");
}

WakeUpEvent::~WakeUpEvent() { CloseHandle(handle_); }

void WakeUpEvent::signal() { SetEvent(handle_); }

bool WakeUpEvent::wait_for(std::chrono::milliseconds timeout) {
    const auto ms = timeout.count() < 0 ? 0 : static_cast<DWORD>(timeout.count());
    return WaitForSingleObject(handle_, ms) == WAIT_OBJECT_0;
}

}  // namespace velmorane::platform
