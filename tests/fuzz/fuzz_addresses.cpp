// The simulator's address as the user types it: the check and the sender's reading.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/address.h"
#include "core/ipv4.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool valid = velmorane::address_valid(text);
    const auto address = velmorane::parse_ipv4(text);
    // Whatever the sender reads as an address with a usable last part, the check passes.
    if (address && (*address)[3] > 2 && (*address)[3] < 255 && !valid) __builtin_trap();
    velmorane::network_prefix(text);
    return 0;
}
