#include "core/platform/failure.h"

#include <cerrno>
#include <cstring>

namespace velmorane::platform::detail {

unsigned long last_error_code() { return static_cast<unsigned long>(errno); }

std::string system_reason(unsigned long code) { return std::strerror(static_cast<int>(code)); }

Fault fault_of(unsigned long code) {
    switch (code) {
        case ENOENT:
        case ENOTDIR: return Fault::missing;
        case EACCES:
        case EPERM:
        case EROFS: return Fault::denied;
        case ETXTBSY:
        case EBUSY: return Fault::in_use;
        default: return Fault::other;
    }
}

}  // namespace velmorane::platform::detail
