#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace velmorane {

// `text` between two `mark`s: straight double quotation marks by default.
inline std::string quoted(const std::string& text, char mark = '"') { return mark + text + mark; }

// The value of `digits`, made only of the decimal digits 0 to 9, leading zeros included whatever
// their number; none when it is empty, holds anything else, or exceeds `limit`.
inline std::optional<unsigned> decimal_value(std::string_view digits, unsigned limit) {
    if (digits.empty()) return std::nullopt;
    unsigned long long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > limit) return std::nullopt;  // before it can overflow, whatever the length
    }
    return static_cast<unsigned>(value);
}

}  // namespace velmorane
