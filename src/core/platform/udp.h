#pragma once
// IPv4 datagram sockets.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace velmorane::platform {

class UdpSocket {
public:
    // A socket the system binds on first send (it chooses the source port).
    static UdpSocket unbound();
    // A socket with the broadcast option on, bound to `local_port` on every interface.
    // A port already taken is a PlatformError.
    static UdpSocket bound_broadcast(std::uint16_t local_port);

    UdpSocket(UdpSocket&&) noexcept;
    UdpSocket& operator=(UdpSocket&&) noexcept;
    ~UdpSocket();

    // Sends one datagram to `ipv4`:`port`. A refused send or a bad address is a PlatformError.
    void send_to(const std::string& ipv4, std::uint16_t port, const void* data, std::size_t size);

private:
    struct Impl;
    explicit UdpSocket(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmorane::platform
