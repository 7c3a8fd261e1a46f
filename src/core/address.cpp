#include "address.h"

#include <algorithm>
#include <vector>

namespace velmorane {

namespace {

std::vector<std::string> split_at_stops(const std::string& text) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == '.')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

bool all_digits(const std::string& part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool address_valid(const std::string& text) {
    const auto parts = split_at_stops(text);
    if (parts.size() != 4) return false;
    for (std::size_t i = 0; i < 3; ++i)
        if (!all_digits(parts[i])) return false;
    const std::string& last = parts[3];
    if (last.empty() || !all_digits(last)) return false;
    const auto first_significant = last.find_first_not_of('0');
    if (first_significant == std::string::npos) return false;  // zero
    const std::string digits = last.substr(first_significant);
    if (digits.size() > 3) return false;
    const int value = std::stoi(digits);
    return value > 2 && value < 255;
}

std::string network_prefix(const std::optional<std::string>& host_address) {
    static const std::string fallback = "192.168.1.";
    if (!host_address || host_address->rfind("127.", 0) == 0) return fallback;
    const auto parts = split_at_stops(*host_address);
    if (parts.size() < 3) return fallback;
    return parts[0] + '.' + parts[1] + '.' + parts[2] + '.';
}

}  // namespace velmorane
