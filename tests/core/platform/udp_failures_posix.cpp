// Which refused sends pass by themselves, as the system's errno codes say it.
#include <gtest/gtest.h>

#include <cerrno>

#include "core/platform/udp.h"

namespace velmorane::platform {
namespace {

TEST(UdpFailures, ErrnoCodesThatPassAndThoseThatLast) {
    const struct {
        int code;
        const char* name;
        std::optional<TransientCause> cause;
    } cases[] = {
        {ENETUNREACH, "ENETUNREACH", TransientCause::network_unreachable},
        {ENETDOWN, "ENETDOWN", TransientCause::network_down},
        {EHOSTUNREACH, "EHOSTUNREACH", TransientCause::host_unreachable},
        {EHOSTDOWN, "EHOSTDOWN", TransientCause::host_down},
        {ENOBUFS, "ENOBUFS", TransientCause::no_buffer_space},
        {EAGAIN, "EAGAIN", TransientCause::would_block},
        {EWOULDBLOCK, "EWOULDBLOCK", TransientCause::would_block},
        {ECONNREFUSED, "ECONNREFUSED", TransientCause::port_unreachable},
        // What no wait mends: a broadcast address without the option, a firewall's refusal, a bad
        // argument or address, a datagram too large, a socket that is no more.
        {EACCES, "EACCES", std::nullopt},
        {EPERM, "EPERM", std::nullopt},
        {EINVAL, "EINVAL", std::nullopt},
        {EMSGSIZE, "EMSGSIZE", std::nullopt},
        {EADDRNOTAVAIL, "EADDRNOTAVAIL", std::nullopt},
        {EAFNOSUPPORT, "EAFNOSUPPORT", std::nullopt},
        {EDESTADDRREQ, "EDESTADDRREQ", std::nullopt},
        {EBADF, "EBADF", std::nullopt},
        {ENOTSOCK, "ENOTSOCK", std::nullopt},
        {EFAULT, "EFAULT", std::nullopt},
        {ECONNRESET, "ECONNRESET", std::nullopt},  // Winsock's name for a port-unreachable, not errno's
        {0, "0", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(transient_send_cause(c.code), c.cause) << c.name;
}

}  // namespace
}  // namespace velmorane::platform
