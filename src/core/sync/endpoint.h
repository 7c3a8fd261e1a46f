#pragma once
// The simulator's side of the link: the ports it listens on, and a receiver that stands in for
// it (the terminal's "listen", the tests and the benchmarks).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmorane::sync {

struct SimulatorPort {
    std::uint16_t port;
    const char* senders;
};

// Every port the simulator receives on, with what reaches it.
const std::vector<SimulatorPort>& simulator_ports();

class DatagramReceiver {
public:
    using Clock = std::chrono::steady_clock;

    struct Arrival {
        std::uint16_t port;  // the port it arrived on
        const std::byte* data;
        std::size_t size;
        Clock::time_point time;
    };
    // Returns false to stop receiving.
    using Handler = std::function<bool(const Arrival&)>;

    // Binds each of `ports` on the IPv4 `address`; port 0 takes one the system chooses.
    // Throws std::system_error when a port cannot be bound.
    DatagramReceiver(const std::string& address, const std::vector<std::uint16_t>& ports);
    ~DatagramReceiver();
    DatagramReceiver(const DatagramReceiver&) = delete;
    DatagramReceiver& operator=(const DatagramReceiver&) = delete;

    // The port the i-th socket is bound to.
    std::uint16_t port(std::size_t i = 0) const;

    // Hands every datagram that arrives to `handler` until `deadline` or until it returns
    // false. Datagrams arriving between two calls wait in the sockets.
    void receive_until(Clock::time_point deadline, const Handler& handler);
    void receive_for(Clock::duration duration, const Handler& handler) {
        receive_until(Clock::now() + duration, handler);
    }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmorane::sync
