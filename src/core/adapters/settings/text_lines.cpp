#include "text_lines.h"

namespace velmorane::settings {

std::vector<Line> split_lines(const std::string& bytes) {
    std::vector<Line> lines;
    std::size_t from = 0;
    while (from < bytes.size()) {
        const std::size_t lf = bytes.find('\n', from);
        if (lf == std::string::npos) {
            lines.push_back({bytes.substr(from), {}});
            break;
        }
        const std::size_t text_end = (lf > from && bytes[lf - 1] == '\r') ? lf - 1 : lf;
        lines.push_back({bytes.substr(from, text_end - from), bytes.substr(text_end, lf + 1 - text_end)});
        from = lf + 1;
    }
    return lines;
}

std::string join_lines(const std::vector<Line>& lines) {
    std::string out;
    for (const Line& line : lines) out.append(line.text).append(line.end);
    return out;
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

}  // namespace velmorane::settings
