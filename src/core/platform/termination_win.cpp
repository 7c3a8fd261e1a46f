#include "core/platform/termination.h"

#include <windows.h>

#include "core/platform/failure.h"

namespace velmorane::platform {

namespace {

StopSignal* requested = nullptr;

// Runs on a thread the system starts for it.
BOOL WINAPI on_console_event(DWORD) {
    requested->request_stop();
    return TRUE;
}

}  // namespace

void redirect_termination_requests(StopSignal& stop) {
    requested = &stop;
    if (!SetConsoleCtrlHandler(on_console_event, TRUE)) detail::fail("watch the console's requests to end");
}

}  // namespace velmorane::platform
