// Asio serves Winsock and BSD sockets alike.
#include "udp.h"

#include <asio.hpp>

#include <vector>

#include "failure.h"

namespace velmorane::platform {

using detail::fail_because;
using udp = asio::ip::udp;

namespace {

std::string endpoint_text(const std::string& ipv4, std::uint16_t port) { return ipv4 + ":" + std::to_string(port); }

// Four decimal numbers from 0 to 255, of one to three digits, and nothing else: "192.168.001.025"
// is 192.168.1.25, as the address field shows it. The systems' own parsers differ: Windows takes
// "192.168.1" for 192.168.0.1, and some read "010" as octal.
asio::ip::address_v4 parse_ipv4(const std::string& ipv4, const std::string& what) {
    asio::ip::address_v4::bytes_type bytes{};
    std::size_t at = 0;
    for (std::size_t part = 0; part < bytes.size(); ++part) {
        if (part > 0 && (at >= ipv4.size() || ipv4[at++] != '.')) fail_because(what, "not an IPv4 address");
        const std::size_t start = at;
        unsigned value = 0;
        while (at < ipv4.size() && at - start < 3 && ipv4[at] >= '0' && ipv4[at] <= '9') {
            value = value * 10 + static_cast<unsigned>(ipv4[at++] - '0');
        }
        if (at == start || value > 255) fail_because(what, "not an IPv4 address");
        bytes[part] = static_cast<unsigned char>(value);
    }
    if (at != ipv4.size()) fail_because(what, "not an IPv4 address");
    return asio::ip::address_v4(bytes);
}

}  // namespace

struct UdpSocket::Impl {
    asio::io_context io;
    udp::socket socket{io};
    // The last destination, parsed once: a session sends to one address all along.
    std::string last_ipv4;
    udp::endpoint last_endpoint;
};

UdpSocket::UdpSocket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
UdpSocket::UdpSocket(UdpSocket&&) noexcept = default;
UdpSocket& UdpSocket::operator=(UdpSocket&&) noexcept = default;
UdpSocket::~UdpSocket() = default;

UdpSocket UdpSocket::unbound() {
    auto impl = std::make_unique<Impl>();
    asio::error_code ec;
    impl->socket.open(udp::v4(), ec);
    if (ec) fail_because("open a UDP socket", ec.message());
    return UdpSocket(std::move(impl));
}

UdpSocket UdpSocket::bound_broadcast(std::uint16_t local_port) {
    const std::string what = "bind a UDP socket to port " + std::to_string(local_port);
    auto impl = std::make_unique<Impl>();
    asio::error_code ec;
    impl->socket.open(udp::v4(), ec);
    if (!ec) impl->socket.set_option(asio::socket_base::broadcast(true), ec);
    if (!ec) impl->socket.bind(udp::endpoint(udp::v4(), local_port), ec);
    if (ec) fail_because(what, ec.message());
    return UdpSocket(std::move(impl));
}

void UdpSocket::send_to(const std::string& ipv4, std::uint16_t port, const void* data, std::size_t size) {
    Impl& s = *impl_;
    if (s.last_ipv4.empty() || ipv4 != s.last_ipv4) {
        s.last_endpoint.address(parse_ipv4(ipv4, "send to " + endpoint_text(ipv4, port)));
        s.last_ipv4 = ipv4;
    }
    s.last_endpoint.port(port);
    asio::error_code ec;
    const std::size_t sent = s.socket.send_to(asio::buffer(data, size), s.last_endpoint, 0, ec);
    if (ec) fail_because("send to " + endpoint_text(ipv4, port), ec.message());
    if (sent != size) fail_because("send to " + endpoint_text(ipv4, port), "datagram cut short");
}

std::uint16_t UdpSocket::local_port() const {
    asio::error_code ec;
    const auto local = impl_->socket.local_endpoint(ec);
    return ec ? 0 : local.port();
}

struct UdpReceiver::Impl {
    asio::io_context io;
    udp::socket socket{io};
    std::vector<char> buffer = std::vector<char>(65536);
};

UdpReceiver::UdpReceiver(const std::string& ipv4, std::uint16_t port) : impl_(std::make_unique<Impl>()) {
    const std::string what = "listen on " + endpoint_text(ipv4, port);
    const udp::endpoint local(parse_ipv4(ipv4, what), port);
    asio::error_code ec;
    impl_->socket.open(udp::v4(), ec);
    if (!ec) impl_->socket.bind(local, ec);
    if (ec) fail_because(what, ec.message());
}

UdpReceiver::UdpReceiver(UdpReceiver&&) noexcept = default;
UdpReceiver& UdpReceiver::operator=(UdpReceiver&&) noexcept = default;
UdpReceiver::~UdpReceiver() = default;

std::uint16_t UdpReceiver::port() const {
    asio::error_code ec;
    const auto local = impl_->socket.local_endpoint(ec);
    return ec ? 0 : local.port();
}

std::optional<Datagram> UdpReceiver::receive(std::chrono::milliseconds timeout) {
    Impl& r = *impl_;
    udp::endpoint sender;
    std::optional<Datagram> received;
    asio::error_code failure;
    r.socket.async_receive_from(asio::buffer(r.buffer), sender, [&](const asio::error_code& ec, std::size_t size) {
        if (ec == asio::error::operation_aborted) return;
        if (ec) {
            failure = ec;
            return;
        }
        received = Datagram{std::string(r.buffer.data(), size), sender.address().to_string(), sender.port()};
    });
    r.io.restart();
    r.io.run_for(timeout);
    if (!r.io.stopped()) {
        // Nothing came in time: withdraw the receive and let its handler run.
        r.socket.cancel();
        r.io.restart();
        r.io.run();
    }
    if (failure) fail_because("receive on port " + std::to_string(port()), failure.message());
    return received;
}

}  // namespace velmorane::platform
