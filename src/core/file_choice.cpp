#include "core/file_choice.h"

#include <system_error>
#include <vector>

namespace velmorane {

namespace {

// Byte offset of each code point of a UTF-8 text, and the text's size at the end.
std::vector<std::size_t> code_point_offsets(const std::string& text) {
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) offsets.push_back(i);
    offsets.push_back(text.size());
    return offsets;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_drive(const std::string& part) { return part.size() == 2 && part.find(':') != std::string::npos; }

}  // namespace

std::string shown_path(const std::string& path) {
    const auto at = code_point_offsets(path);
    const std::size_t length = at.size() - 1;
    if (length < 60) return path;
    return path.substr(0, at[10]) + "\\...\\" + path.substr(at[30]);
}

std::string dialog_start_folder(const std::string& file_path, const PathExists& exists, char separator) {
    if (file_path.empty() || file_path == "None") return "C:\\";

    // Normal form: no doubled or trailing separators, "." and ".." resolved.
    const bool rooted = is_separator(file_path.front());
    std::vector<std::string> parts;
    std::string part;
    auto take = [&] {
        if (part == "..") {
            const bool at_root = parts.empty() ? rooted : is_drive(parts.back());
            if (!parts.empty() && parts.back() != ".." && !at_root)
                parts.pop_back();
            else if (!at_root)
                parts.push_back(part);  // a relative path may climb above the working folder
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    };
    for (char c : file_path) {
        if (is_separator(c))
            take();
        else
            part += c;
    }
    take();

    std::string found = rooted ? std::string(1, separator) : std::string();
    for (std::string p : parts) {
        if (is_drive(p)) p += separator;
        std::string candidate = found;
        if (!candidate.empty() && candidate.back() != separator) candidate += separator;
        candidate += p;
        if (exists(candidate)) found = candidate;
    }
    return found;
}

}  // namespace velmorane
