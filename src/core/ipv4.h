#pragma once
// IPv4 addresses as the user types them: four decimal parts separated by full stops. Read alike
// on every system, by the address check and by the sender: leading zeros are decimal whatever
// their number ("192.168.1.0052" is 192.168.1.52), where the systems' own parsers differ
// (Windows takes "192.168.1" for 192.168.0.1, and some read "010" as octal).

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velmorane {

using Ipv4 = std::array<std::uint8_t, 4>;

// The parts of `text` between its full stops (one more than the full stops).
std::vector<std::string_view> address_parts(std::string_view text);

// The address, when `text` is four parts of values 0 to 255; none otherwise.
std::optional<Ipv4> parse_ipv4(std::string_view text);

}  // namespace velmorane
