#pragma once
// For the implementations in this folder: the system's reason for a failure, as a PlatformError.

#include <string>

#include "error.h"

namespace velmorane::platform::detail {

// The code of the last failed system call on this thread: errno, or GetLastError() on Windows.
unsigned long last_error_code();

// The system's text for such a code ("Permission denied").
std::string system_reason(unsigned long code);

// "'path'", to name a file or an object in a reason.
inline std::string quoted(const std::string& name) { return "'" + name + "'"; }

// Throws "what: reason".
[[noreturn]] inline void fail_because(const std::string& what, const std::string& reason) {
    throw PlatformError(what + ": " + reason);
}
[[noreturn]] inline void fail(const std::string& what, unsigned long code) {
    fail_because(what, system_reason(code));
}
[[noreturn]] inline void fail(const std::string& what) { fail(what, last_error_code()); }

}  // namespace velmorane::platform::detail
