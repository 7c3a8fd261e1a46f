#pragma once
// Small text helpers, and the program's one UTF-8 and UTF-16 coder: game files, rFactor 2's
// buffers and the plug-ins' version information all go through it.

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

// ASCII letters compared without regard to case; other bytes as they are.
inline bool same_without_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// The code point `c` (at most U+10FFFF) appended to `out` in UTF-8.
inline void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// What a decoder does with a sequence that is not text in its encoding: an ill-formed UTF-8
// sequence (its longest part that could begin a valid one, taken as one unit, as the Unicode
// standard recommends), or an unpaired UTF-16 surrogate.
enum class Malformed {
    refuse,   // no text at all
    replace,  // U+FFFD in its place
    drop,     // nothing in its place
};

// The code points of UTF-8 `bytes`. Well-formed UTF-8 only: no overlong forms, no surrogates,
// nothing past U+10FFFF. None when `malformed` is refuse and `bytes` are not UTF-8.
std::optional<std::u32string> decode_utf8(std::string_view bytes, Malformed malformed);

// The UTF-16 code units of UTF-8 `text`; none as decode_utf8.
std::optional<std::u16string> utf16_of_utf8(std::string_view text, Malformed malformed);

// UTF-16 code units as UTF-8 text; none when `malformed` is refuse and a surrogate is unpaired.
std::optional<std::string> utf8_of_utf16(std::u16string_view units, Malformed malformed);

// Code points (each at most U+10FFFF) as UTF-8 text.
std::string utf8_of(std::u32string_view text);

}  // namespace velmorane
