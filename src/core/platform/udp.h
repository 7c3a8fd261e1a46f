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

namespace velmorane::platform {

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

    // Sends one datagram to `address`:`port`. A refused send (a broadcast address without the
    // broadcast option, port 0, a datagram too large) is a PlatformError.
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
