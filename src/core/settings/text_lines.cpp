#include "core/settings/text_lines.h"

#include <cstdint>

#include "core/text.h"

namespace velmorane::settings {

namespace {

const std::string utf8_mark = "\xEF\xBB\xBF";
const std::string utf16le_mark = "\xFF\xFE";
const std::string utf16be_mark = "\xFE\xFF";

const std::string& mark_of(Encoding encoding) {
    static const std::string none;
    switch (encoding) {
        case Encoding::utf8_with_mark: return utf8_mark;
        case Encoding::utf16le: return utf16le_mark;
        case Encoding::utf16be: return utf16be_mark;
        case Encoding::code_page: break;
    }
    return none;
}

bool starts_with(const std::string& bytes, const std::string& prefix) {
    return bytes.compare(0, prefix.size(), prefix) == 0;
}

// UTF-16 code units from `from` on, in the byte order given, as UTF-8.
std::string utf16_to_utf8(const std::string& bytes, std::size_t from, bool big_endian) {
    if ((bytes.size() - from) % 2 != 0) throw EditError("UTF-16 text of an odd number of bytes");
    std::u16string units((bytes.size() - from) / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto first = std::uint8_t(bytes[from + 2 * i]), second = std::uint8_t(bytes[from + 2 * i + 1]);
        units[i] = static_cast<char16_t>(big_endian ? first << 8 | second : second << 8 | first);
    }
    auto text = utf8_of_utf16(units, Malformed::refuse);
    if (!text) throw EditError("UTF-16 text with an unpaired surrogate");
    return std::move(*text);
}

// UTF-8 text as UTF-16 code units in the byte order given.
std::string utf8_to_utf16(const std::string& text, bool big_endian) {
    const auto units = utf16_of_utf8(text, Malformed::refuse);
    if (!units) throw EditError("text that is not UTF-8");
    std::string out;
    out.reserve(units->size() * 2);
    for (const char16_t unit : *units) {
        const char high = char(unit >> 8), low = char(unit & 0xFF);
        out += big_endian ? high : low;
        out += big_endian ? low : high;
    }
    return out;
}

// Cuts at CR LF and LF, and at a CR alone when `lone_cr`.
std::vector<Line> cut_lines(const std::string& text, bool lone_cr) {
    std::vector<Line> lines;
    for (std::size_t from = 0; from < text.size();) {
        std::size_t end = text.find_first_of(lone_cr ? "\r\n" : "\n", from);
        if (end == std::string::npos) {
            lines.push_back({text.substr(from), {}});
            break;
        }
        if (!lone_cr && end > from && text[end - 1] == '\r') --end;
        const std::size_t next = text.compare(end, 2, crlf) == 0 ? end + 2 : end + 1;
        lines.push_back({text.substr(from, end - from), text.substr(end, next - end)});
        from = next;
    }
    return lines;
}

}  // namespace

std::vector<Line> split_lines(const std::string& bytes) { return cut_lines(bytes, false); }

TextLines decode_lines(const std::string& bytes) {
    TextLines out;
    std::string text;
    if (starts_with(bytes, utf8_mark)) {
        out.encoding = Encoding::utf8_with_mark;
        text = bytes.substr(utf8_mark.size());
    } else if (starts_with(bytes, utf16le_mark) || starts_with(bytes, utf16be_mark)) {
        const bool big_endian = starts_with(bytes, utf16be_mark);
        out.encoding = big_endian ? Encoding::utf16be : Encoding::utf16le;
        text = utf16_to_utf8(bytes, 2, big_endian);
    } else {
        if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos)
            throw EditError("a NUL byte at byte " + std::to_string(nul) + " of a file without a byte-order mark");
        text = bytes;
    }
    out.lines = cut_lines(text, true);
    for (const Line& line : out.lines) {
        if (!line.end.empty()) {
            out.line_end = line.end;
            break;
        }
    }
    return out;
}

std::string joined_text(const TextLines& text) {
    std::string joined;
    for (const Line& line : text.lines) joined.append(line.text).append(line.end);
    return joined;
}

TextLines with_text(TextLines form, const std::string& joined) {
    form.lines = cut_lines(joined, true);
    return form;
}

std::string encode_lines(const TextLines& text) {
    const std::string joined = joined_text(text);
    switch (text.encoding) {
        case Encoding::utf16le: return mark_of(text.encoding) + utf8_to_utf16(joined, false);
        case Encoding::utf16be: return mark_of(text.encoding) + utf8_to_utf16(joined, true);
        case Encoding::utf8_with_mark:
        case Encoding::code_page: break;
    }
    return mark_of(text.encoding) + joined;
}

void insert_lines(TextLines& text, std::size_t at, const std::vector<std::string>& texts) {
    if (texts.empty()) return;
    if (at > 0 && text.lines[at - 1].end.empty()) text.lines[at - 1].end = text.line_end;
    std::vector<Line> added;
    for (const std::string& t : texts) added.push_back({t, text.line_end});
    text.lines.insert(text.lines.begin() + std::ptrdiff_t(at), added.begin(), added.end());
}

std::string replace_quoted_values(const std::string& text, const std::vector<std::string>& values) {
    std::string out;
    std::size_t from = 0;
    for (const std::string& value : values) {
        const std::size_t open = text.find('"', from);
        const std::size_t close = open == std::string::npos ? open : text.find('"', open + 1);
        if (close == std::string::npos)
            throw EditError("fewer than " + std::to_string(values.size()) + " quoted values in: " + text);
        out.append(text, from, open + 1 - from).append(value).push_back('"');
        from = close + 1;
    }
    return out.append(text, from, std::string::npos);
}

bool opens_element(const std::string& text, const std::string& name) {
    const std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos || text.compare(at, 1 + name.size(), "<" + name) != 0) return false;
    const std::size_t after = at + 1 + name.size();
    return after < text.size() && std::string(" \t/>").find(text[after]) != std::string::npos;
}

std::string without_blanks(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

}  // namespace velmorane::settings
