#include "address.h"

#include <vector>

namespace velmorane {

namespace {
bool digits_only(const std::string& part) {
    return part.find_first_not_of("0123456789") == std::string::npos;
}
}  // namespace

bool address_valid(const std::string& text) {
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
        const std::size_t dot = text.find('.', from);
        parts.push_back(text.substr(from, dot - from));
        if (dot == std::string::npos) break;
        from = dot + 1;
    }
    if (parts.size() != 4) return false;
    for (int i = 0; i < 3; ++i)
        if (!digits_only(parts[i])) return false;
    const std::string& last = parts[3];
    if (last.empty() || !digits_only(last)) return false;
    // Leading zeros count for nothing ("0052" is 52); a long run of digits is out of range.
    const std::size_t first = last.find_first_not_of('0');
    if (first == std::string::npos) return false;
    if (last.size() - first > 3) return false;
    const int value = std::stoi(last.substr(first));
    return value >= 3 && value <= 254;
}

}  // namespace velmorane
