#include "endpoint.h"

#include <array>
#include <asio.hpp>

namespace velmorane::sync {

const std::vector<SimulatorPort>& simulator_ports() {
    static const std::vector<SimulatorPort> ports{
        {9996, "Assetto Corsa Competizione, iRacing"},
        {17035, "RaceRoom Racing Experience"},
        {49000, "Flight Simulator 2020, X-Plane 11, X-Plane 12"},
        {12617, "rFactor2"},
        {20777, "DiRT 4, DiRT RALLY 2.0, F1 2018, F1 2019"},
        {5899, "KartKraft"},
    };
    return ports;
}

struct DatagramReceiver::Impl {
    struct Socket {
        explicit Socket(asio::io_context& io) : socket(io) {}
        asio::ip::udp::socket socket;
        std::uint16_t port = 0;
        std::array<std::byte, 65536> buffer;
    };

    asio::io_context io;
    std::vector<std::unique_ptr<Socket>> sockets;
    const Handler* handler = nullptr;
    bool stop = false;

    void receive(Socket& s) {
        s.socket.async_receive(asio::buffer(s.buffer), [this, &s](const asio::error_code& error, std::size_t size) {
            if (error == asio::error::operation_aborted) return;
            const auto now = Clock::now();
            if (!error && handler && !stop && !(*handler)(Arrival{s.port, s.buffer.data(), size, now})) stop = true;
            receive(s);
        });
    }
};

DatagramReceiver::DatagramReceiver(const std::string& address, const std::vector<std::uint16_t>& ports)
    : impl_(std::make_unique<Impl>()) {
    const auto ip = asio::ip::make_address_v4(address);
    for (std::uint16_t port : ports) {
        auto s = std::make_unique<Impl::Socket>(impl_->io);
        s->socket.open(asio::ip::udp::v4());
        s->socket.bind({ip, port});
        s->port = s->socket.local_endpoint().port();
        impl_->sockets.push_back(std::move(s));
    }
    for (auto& s : impl_->sockets) impl_->receive(*s);
}

DatagramReceiver::~DatagramReceiver() = default;

std::uint16_t DatagramReceiver::port(std::size_t i) const { return impl_->sockets.at(i)->port; }

void DatagramReceiver::receive_until(Clock::time_point deadline, const Handler& handler) {
    impl_->handler = &handler;
    impl_->stop = false;
    impl_->io.restart();
    while (!impl_->stop && impl_->io.run_one_until(deadline) > 0) {
    }
    impl_->handler = nullptr;
}

}  // namespace velmorane::sync
