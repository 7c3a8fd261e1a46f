// Asio serves Winsock and BSD sockets alike.
#include "core/platform/udp.h"

#include <asio.hpp>

#include <vector>

#include "core/platform/failure.h"
#include "core/platform/udp_system.h"

namespace velmorane::platform {

using detail::fail_because;
using udp = asio::ip::udp;

namespace {

std::string address_text(const Ipv4& address) {
    return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." + std::to_string(address[2]) + "." +
           std::to_string(address[3]);
}

udp::endpoint endpoint_of(const Ipv4& address, std::uint16_t port) {
    return udp::endpoint(asio::ip::address_v4(asio::ip::address_v4::bytes_type{address}), port);
}

}  // namespace

TransientSendError::TransientSendError(TransientCause cause, std::string destination, const std::string& reason)
    : PlatformError("send to " + destination + ": " + reason), cause_(cause), destination_(std::move(destination)) {}

struct UdpSocket::Impl {
    asio::io_context io;
    udp::socket socket{io};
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
    detail::quiet_port_unreachable(impl->socket);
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
    detail::quiet_port_unreachable(impl->socket);
    return UdpSocket(std::move(impl));
}

void UdpSocket::send_to(const Ipv4& address, std::uint16_t port, const void* data, std::size_t size) {
    asio::error_code ec;
    const std::size_t sent = impl_->socket.send_to(asio::buffer(data, size), endpoint_of(address, port), 0, ec);
    if (!ec && sent == size) return;
    std::string destination = address_text(address) + ":" + std::to_string(port);
    if (!ec) fail_because("send to " + destination, "datagram cut short");
    if (ec.category() == asio::system_category()) {
        if (const auto cause = transient_send_cause(ec.value()))
            throw TransientSendError(*cause, std::move(destination), ec.message());
    }
    fail_because("send to " + destination, ec.message());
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
    const std::string what = "listen on " + ipv4 + ":" + std::to_string(port);
    const auto address = parse_ipv4(ipv4);
    if (!address) fail_because(what, "not an IPv4 address");
    const udp::endpoint local = endpoint_of(*address, port);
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

std::optional<ReceivedDatagram> UdpReceiver::receive(std::chrono::milliseconds timeout) {
    Impl& r = *impl_;
    udp::endpoint sender;
    std::optional<ReceivedDatagram> received;
    asio::error_code failure;
    r.socket.async_receive_from(asio::buffer(r.buffer), sender, [&](const asio::error_code& ec, std::size_t size) {
        if (ec == asio::error::operation_aborted) return;
        if (ec) {
            failure = ec;
            return;
        }
        received = ReceivedDatagram{std::string(r.buffer.data(), size), sender.address().to_string(), sender.port()};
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
