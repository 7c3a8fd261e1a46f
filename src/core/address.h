#pragma once
// The simulator address as the configuration panel judges it, and the network prefix the
// address field starts with.

#include <optional>
#include <string>

namespace velmorane {

// Four parts separated by full stops. The first three may be empty or digits; the fourth
// decides alone: digits only, value 3 to 254 ("192.168.1.0052" is valid, "169.257.23.9" too).
bool address_valid(const std::string& text);

// The PC's own address cut after its third part, with the full stop: "192.168.1.34" gives
// "192.168.1.". When the PC has no address of its own on a network (none, or only a
// loopback one), the field starts with the common home prefix "192.168.1.".
std::string network_prefix(const std::optional<std::string>& host_address);

}  // namespace velmorane
