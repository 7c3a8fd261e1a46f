#pragma once
// IPv4 datagram sockets: senders for the telemetry, and a receiver for tests and the terminal's
// `listen` command.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/ipv4.h"
#include "core/platform/error.h"

namespace velmorane::platform {

// Causes for which the network refuses a datagram for a while only: once the route, the network
// or the host is back (a Wi-Fi reconnection, a cable moved, a VPN switched on, the PC waking up)
// or the buffers are free again, the same send goes through.
enum class TransientCause {
    network_unreachable,  // no route to the address
    network_down,
    host_unreachable,
    host_down,
    no_buffer_space,
    would_block,
    port_unreachable,  // an earlier datagram answered by an ICMP port-unreachable
};

// What the system's code of a refused send means (errno; a Winsock code on Windows): the cause
// that passes by itself, or none for a failure that lasts (an address the system refuses to send
// to, a bad argument, a datagram too large). The one place that decides it.
std::optional<TransientCause> transient_send_cause(int code);

// A send refused for a cause that passes: the same send may go through later.
class TransientSendError : public PlatformError {
public:
    TransientSendError(TransientCause cause, std::string destination, const std::string& reason);
    TransientCause cause() const { return cause_; }
    // Where the datagram was going: "192.168.1.52:9996".
    const std::string& destination() const { return destination_; }

private:
    TransientCause cause_;
    std::string destination_;
};

// A socket that only sends. Nothing ever answers it, so on Windows the report of an ICMP
// port-unreachable (nothing listening where an earlier datagram went) is switched off.
class UdpSocket {
public:
    // A socket the system binds on first send (it chooses the source port).
    static UdpSocket unbound();
    // A socket with the broadcast option on, bound to `local_port` on every interface.
    // A port already taken is a PlatformError (the port is never shared).
    static UdpSocket bound_broadcast(std::uint16_t local_port);

    UdpSocket(UdpSocket&&) noexcept;
    UdpSocket& operator=(UdpSocket&&) noexcept;
    ~UdpSocket();

    // Sends one datagram to `address`:`port`. A send refused for a cause that passes is a
    // TransientSendError; any other refused send (a broadcast address without the broadcast
    // option, port 0, a datagram too large) is a PlatformError.
    void send_to(const Ipv4& address, std::uint16_t port, const void* data, std::size_t size);

    // The local port, once bound (0 before the first send of an unbound socket).
    std::uint16_t local_port() const;

private:
    struct Impl;
    explicit UdpSocket(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

struct ReceivedDatagram {
    std::string bytes;
    std::string sender_ipv4;
    std::uint16_t sender_port = 0;
};

class UdpReceiver {
public:
    // Bound to `ipv4`:`port` ("0.0.0.0" for every interface; port 0 lets the system choose),
    // the address read by parse_ipv4. A bad address or a port already taken is a PlatformError.
    UdpReceiver(const std::string& ipv4, std::uint16_t port);
    UdpReceiver(UdpReceiver&&) noexcept;
    UdpReceiver& operator=(UdpReceiver&&) noexcept;
    ~UdpReceiver();

    std::uint16_t port() const;

    // The next datagram, whole; none when nothing arrives within `timeout`.
    std::optional<ReceivedDatagram> receive(std::chrono::milliseconds timeout);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmorane::platform
