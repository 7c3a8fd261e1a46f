// What the simulator's side makes of any datagram arriving on any of its ports.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/endpoint.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint16_t port = static_cast<std::uint16_t>(data[0] | data[1] << 8);
    velmorane::describe_datagram(port, std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));
    for (const auto& p : velmorane::simulator_ports())
        velmorane::describe_datagram(p.port, std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
