#include "core/text.h"

namespace velmorane {

namespace {

constexpr char32_t replacement = 0xFFFD;

// The code point that starts at `at` and its length in bytes; a length of 0 with `skip` bytes
// for an ill-formed sequence (its longest part that could begin a valid one, at least 1).
struct Decoded {
    char32_t c;
    std::size_t length;
    std::size_t skip;
};

Decoded decode_one(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) return {lead, 1, 0};
    std::size_t length = 0;
    char32_t c = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range: no overlong forms,
    if (lead >= 0xC2 && lead <= 0xDF) {     // surrogates or code points beyond U+10FFFF
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    if (length == 0) return {0, 0, 1};
    std::size_t valid = 1;
    for (; valid < length && at + valid < bytes.size(); ++valid) {
        const auto next = static_cast<unsigned char>(bytes[at + valid]);
        if (next < (valid == 1 ? low : 0x80) || next > (valid == 1 ? high : 0xBF)) break;
        c = c << 6 | (next & 0x3F);
    }
    if (valid < length) return {0, 0, valid};
    return {c, length, 0};
}

bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::optional<std::u32string> decode_utf8(std::string_view bytes, Malformed malformed) {
    std::u32string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const Decoded d = decode_one(bytes, at);
        if (d.length == 0) {
            if (malformed == Malformed::refuse) return std::nullopt;
            if (malformed == Malformed::replace) text += replacement;
            at += d.skip;
            continue;
        }
        text += d.c;
        at += d.length;
    }
    return text;
}

std::optional<std::u16string> utf16_of_utf8(std::string_view text, Malformed malformed) {
    const auto code_points = decode_utf8(text, malformed);
    if (!code_points) return std::nullopt;
    std::u16string units;
    units.reserve(code_points->size());
    for (const char32_t c : *code_points) {
        if (c >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
    }
    return units;
}

std::optional<std::string> utf8_of_utf16(std::u16string_view units, Malformed malformed) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (is_high_surrogate(c) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (is_high_surrogate(c) || is_low_surrogate(c)) {
            if (malformed == Malformed::refuse) return std::nullopt;
            if (malformed == Malformed::drop) continue;
            c = replacement;
        }
        append_utf8(out, c);
    }
    return out;
}

std::string utf8_of(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : text) append_utf8(out, c);
    return out;
}

}  // namespace velmorane
