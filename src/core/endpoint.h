#pragma once
// The simulator's side of the link: the ports it receives on and what reaches each, as the
// games' units declare them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sync/datagram_layout.h"

namespace velmorane {

struct SimulatorPort {
    std::uint16_t port;
    std::string senders;  // the games whose telemetry reaches it, in catalogue order
};

// Every port the simulator receives on, in the order the catalogue first names them.
const std::vector<SimulatorPort>& simulator_ports();

struct SentDatagram {
    // The games that send it, in catalogue order ("Assetto Corsa Competizione, Assetto Corsa
    // EVO, ..." where games share one datagram).
    std::string game;
    const sync::DatagramLayout& layout;
};

// The games and layout of a datagram of `size` bytes arriving on `port`, when this program sends
// such a datagram; none otherwise.
std::optional<SentDatagram> sent_datagram(std::uint16_t port, std::size_t size);

// "GAME: NAME=VALUE ..." with the values worth showing of a datagram that arrived on `port`,
// when this program sends such a datagram; none otherwise.
std::optional<std::string> describe_datagram(std::uint16_t port, std::string_view bytes);

}  // namespace velmorane
