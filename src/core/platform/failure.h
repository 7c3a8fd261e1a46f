#pragma once
// For the implementations in this folder: the system's reason for a failure, as a PlatformError.

#include <string>

#include "core/platform/error.h"
#include "core/text.h"

namespace velmorane::platform::detail {

// The code of the last failed system call on this thread: errno, or GetLastError() on Windows.
unsigned long last_error_code();

// The system's text for such a code ("Permission denied").
std::string system_reason(unsigned long code);

// What such a code says of a file.
Fault fault_of(unsigned long code);

// Throws "what: reason".
[[noreturn]] inline void fail_because(const std::string& what, const std::string& reason, Fault fault = Fault::other) {
    throw PlatformError(what + ": " + reason, fault);
}
[[noreturn]] inline void fail(const std::string& what, unsigned long code) {
    fail_because(what, system_reason(code), fault_of(code));
}
[[noreturn]] inline void fail(const std::string& what) { fail(what, last_error_code()); }

// A name for a new temporary file beside `target`, given once the temporary files that writes of
// `target` killed half-way left beside it are removed (those of processes that are gone).
std::string temporary_beside(const std::string& target);

}  // namespace velmorane::platform::detail
