#pragma once
// The simulator's side of the link: the ports it receives on.

#include <cstdint>
#include <vector>

namespace velmorane::sync {

struct SimulatorPort {
    std::uint16_t port;
    const char* senders;
};

// Every port the simulator receives on, with what reaches it.
const std::vector<SimulatorPort>& simulator_ports();

}  // namespace velmorane::sync
