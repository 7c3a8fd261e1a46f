// Which refused sends pass by themselves, as Winsock's codes say it.
#include <gtest/gtest.h>

#include <winsock2.h>

#include "core/platform/udp.h"

namespace velmorane::platform {
namespace {

TEST(UdpFailures, WinsockCodesThatPassAndThoseThatLast) {
    const struct {
        int code;
        const char* name;
        std::optional<TransientCause> cause;
    } cases[] = {
        {WSAENETUNREACH, "WSAENETUNREACH", TransientCause::network_unreachable},
        {WSAENETDOWN, "WSAENETDOWN", TransientCause::network_down},
        {WSAEHOSTUNREACH, "WSAEHOSTUNREACH", TransientCause::host_unreachable},
        {WSAEHOSTDOWN, "WSAEHOSTDOWN", TransientCause::host_down},
        {WSAENOBUFS, "WSAENOBUFS", TransientCause::no_buffer_space},
        {WSAEWOULDBLOCK, "WSAEWOULDBLOCK", TransientCause::would_block},
        {WSAECONNREFUSED, "WSAECONNREFUSED", TransientCause::port_unreachable},
        {WSAECONNRESET, "WSAECONNRESET", TransientCause::port_unreachable},
        // What no wait mends: a broadcast address without the option, a bad argument or address,
        // a datagram too large, a socket that is no more, Winsock not started.
        {WSAEACCES, "WSAEACCES", std::nullopt},
        {WSAEINVAL, "WSAEINVAL", std::nullopt},
        {WSAEMSGSIZE, "WSAEMSGSIZE", std::nullopt},
        {WSAEADDRNOTAVAIL, "WSAEADDRNOTAVAIL", std::nullopt},
        {WSAEAFNOSUPPORT, "WSAEAFNOSUPPORT", std::nullopt},
        {WSAEDESTADDRREQ, "WSAEDESTADDRREQ", std::nullopt},
        {WSAENOTSOCK, "WSAENOTSOCK", std::nullopt},
        {WSAEFAULT, "WSAEFAULT", std::nullopt},
        {WSAESHUTDOWN, "WSAESHUTDOWN", std::nullopt},
        {WSANOTINITIALISED, "WSANOTINITIALISED", std::nullopt},
        // errno codes mean nothing to Winsock.
        {101, "101", std::nullopt},  // ENETUNREACH on Linux
        {0, "0", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(transient_send_cause(c.code), c.cause) << c.name;
}

}  // namespace
}  // namespace velmorane::platform
