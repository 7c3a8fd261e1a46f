#include "core/address.h"

#include <algorithm>

#include "core/ipv4.h"
#include "core/text.h"

namespace velmorane {

namespace {

bool all_digits(std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool address_valid(const std::string& text) {
    const auto parts = address_parts(text);
    if (parts.size() != 4) return false;
    for (std::size_t i = 0; i < 3; ++i)
        if (!all_digits(parts[i])) return false;
    const auto last = decimal_value(parts[3], 254);
    return last && *last > 2;
}

std::string network_prefix(const std::optional<std::string>& host_address) {
    static const std::string fallback = "192.168.1.";
    if (!host_address || host_address->rfind("127.", 0) == 0) return fallback;
    const auto parts = address_parts(*host_address);
    if (parts.size() < 3) return fallback;
    return std::string(parts[0]) + '.' + std::string(parts[1]) + '.' + std::string(parts[2]) + '.';
}

}  // namespace velmorane
