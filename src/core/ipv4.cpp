#include "core/ipv4.h"

#include "core/text.h"

namespace velmorane {

std::vector<std::string_view> address_parts(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t from = 0;;) {
        const std::size_t stop = text.find('.', from);
        parts.push_back(text.substr(from, stop == std::string_view::npos ? std::string_view::npos : stop - from));
        if (stop == std::string_view::npos) return parts;
        from = stop + 1;
    }
}

std::optional<Ipv4> parse_ipv4(std::string_view text) {
    const auto parts = address_parts(text);
    if (parts.size() != 4) return std::nullopt;
    Ipv4 address{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto value = decimal_value(parts[i], 255);
        if (!value) return std::nullopt;
        address[i] = static_cast<std::uint8_t>(*value);
    }
    return address;
}

}  // namespace velmorane
