#pragma once
// The user's request that a terminal program end: SIGINT or SIGTERM on POSIX; Ctrl+C, Ctrl+Break,
// closing the console, logging off or shutting down on Windows.

#include "core/platform/pacing.h"

namespace velmorane::platform {

// From now on such a request no longer ends the process at once: it wakes `stop` (as
// request_stop does), from a thread of the system's or of its own, and the program ends itself.
// `stop` lives as long as the process. Call once, before the program starts any other thread.
void redirect_termination_requests(StopSignal& stop);

}  // namespace velmorane::platform
