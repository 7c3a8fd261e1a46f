#pragma once
// For udp.cpp: what the systems' sockets do differently (udp_posix.cpp, udp_win.cpp).

#include <asio/ip/udp.hpp>

namespace velmorane::platform::detail {

// Readies a new socket that only sends: the ICMP port-unreachable answer to an earlier datagram
// is not reported on its later sends.
void quiet_port_unreachable(asio::ip::udp::socket& socket);

}  // namespace velmorane::platform::detail
