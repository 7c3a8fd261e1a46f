#include "core/json_text.h"

namespace velmorane {

std::string json_text(const nlohmann::ordered_json& value) {
    // nlohmann writes the escapes with lowercase digits and ends lines with LF alone. A line
    // feed inside a text is escaped, so every one left ends a line.
    const std::string lf_text = value.dump(4, ' ', /*ensure_ascii=*/true);
    std::string text;
    text.reserve(lf_text.size() + lf_text.size() / 8);
    for (const char c : lf_text) {
        if (c == '\n') text += '\r';
        text += c;
    }
    return text;
}

}  // namespace velmorane
