#include "core/platform/termination.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

#include "core/platform/failure.h"

namespace velmorane::platform {

void redirect_termination_requests(StopSignal& stop) {
    // Blocked here, and so in every thread started afterwards: the signals wait for one thread
    // that takes them with sigwait, where anything may be done, rather than for a handler.
    sigset_t requests;
    sigemptyset(&requests);
    sigaddset(&requests, SIGINT);
    sigaddset(&requests, SIGTERM);
    if (const int error = pthread_sigmask(SIG_BLOCK, &requests, nullptr); error != 0)
        detail::fail("block the termination signals", static_cast<unsigned long>(error));
    std::thread([requests, &stop] {
        for (int signal = 0;;)
            if (sigwait(&requests, &signal) == 0) stop.request_stop();
    }).detach();
}

}  // namespace velmorane::platform
