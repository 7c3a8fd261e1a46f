#include "core/platform/udp.h"

#include <cerrno>

#include "core/platform/udp_system.h"

namespace velmorane::platform {

std::optional<TransientCause> transient_send_cause(int code) {
    // EWOULDBLOCK is EAGAIN on some systems and not on others.
    if (code == EAGAIN || code == EWOULDBLOCK) return TransientCause::would_block;
    switch (code) {
        case ENETUNREACH: return TransientCause::network_unreachable;
        case ENETDOWN: return TransientCause::network_down;
        case EHOSTUNREACH: return TransientCause::host_unreachable;
        case EHOSTDOWN: return TransientCause::host_down;
        case ENOBUFS: return TransientCause::no_buffer_space;
        case ECONNREFUSED: return TransientCause::port_unreachable;
        default: return std::nullopt;
    }
}

namespace detail {

// ICMP errors reach a socket that is not connected only when it asks for them (IP_RECVERR).
void quiet_port_unreachable(asio::ip::udp::socket&) {}

}  // namespace detail

}  // namespace velmorane::platform
