#include "core/platform/udp.h"

#include <winsock2.h>
#include <mswsock.h>

#include "core/platform/udp_system.h"

namespace velmorane::platform {

std::optional<TransientCause> transient_send_cause(int code) {
    switch (code) {
        case WSAENETUNREACH: return TransientCause::network_unreachable;
        case WSAENETDOWN: return TransientCause::network_down;
        case WSAEHOSTUNREACH: return TransientCause::host_unreachable;
        case WSAEHOSTDOWN: return TransientCause::host_down;
        case WSAENOBUFS: return TransientCause::no_buffer_space;
        case WSAEWOULDBLOCK: return TransientCause::would_block;
        // Winsock reports an ICMP port-unreachable on the socket's next send as a reset.
        case WSAECONNRESET:
        case WSAECONNREFUSED: return TransientCause::port_unreachable;
        default: return std::nullopt;
    }
}

namespace detail {

void quiet_port_unreachable(asio::ip::udp::socket& socket) {
    // Nothing on the simulator answers: an ICMP port-unreachable says only that it was not
    // listening yet for an earlier datagram. A system that keeps the report anyway has it judged
    // a transient failure by transient_send_cause.
    BOOL report = FALSE;
    DWORD returned = 0;
    WSAIoctl(socket.native_handle(), SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr,
             nullptr);
}

}  // namespace detail

}  // namespace velmorane::platform
