#include "core/platform/failure.h"

#include <cerrno>
#include <cstring>

namespace velmorane::platform::detail {

unsigned long last_error_code() { return static_cast<unsigned long>(errno); }

std::string system_reason(unsigned long code) { return std::strerror(static_cast<int>(code)); }

}  // namespace velmorane::platform::detail
