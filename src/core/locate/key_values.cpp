#include "core/locate/key_values.h"

#include <filesystem>
#include <system_error>

#include "core/platform/files.h"
#include "core/text.h"

namespace velmorane::locate {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The text read token by token; any fault makes the reading fail.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;  // a UTF-8 byte order mark
    }

    // Pairs up to the end of the text (depth 0) or to the closing brace of a block.
    bool read_pairs(KeyValue& block, std::size_t depth) {
        for (;;) {
            skip_blanks();
            if (at_ == text_.size()) return depth == 0;
            if (text_[at_] == '}') {
                ++at_;
                return depth != 0;
            }
            KeyValue pair;
            if (!read_string(pair.key)) return false;
            skip_blanks();
            if (at_ == text_.size()) return false;
            if (text_[at_] == '{') {
                ++at_;
                if (depth + 1 > max_key_values_depth) return false;
                pair.block = true;
                if (!read_pairs(pair, depth + 1)) return false;
            } else if (!read_string(pair.value)) {
                return false;
            }
            block.children.push_back(std::move(pair));
        }
    }

private:
    // Blanks and "//" comments.
    void skip_blanks() {
        while (at_ < text_.size()) {
            if (is_space(text_[at_])) {
                ++at_;
            } else if (text_.compare(at_, 2, "//") == 0) {
                const std::size_t end = text_.find('\n', at_);
                at_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else {
                return;
            }
        }
    }

    // A quoted string with its escapes, or a bare word up to a blank, a quote or a brace.
    bool read_string(std::string& out) {
        const char first = text_[at_];
        if (first == '{' || first == '}') return false;
        if (first != '"') {
            const std::size_t start = at_;
            while (at_ < text_.size() && !is_space(text_[at_]) && text_[at_] != '"' && text_[at_] != '{' &&
                   text_[at_] != '}') {
                if (text_[at_] == '\0') return false;
                ++at_;
            }
            out.assign(text_, start, at_ - start);
            return true;
        }
        for (++at_; at_ < text_.size(); ++at_) {
            char c = text_[at_];
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c == '\0') return false;
            if (c == '\\' && at_ + 1 < text_.size()) {
                // The escapes Steam writes; any other backslash stands for itself.
                static constexpr std::string_view escaped = "\\\"ntr", meant = "\\\"\n\t\r";
                if (const std::size_t k = escaped.find(text_[at_ + 1]); k != std::string_view::npos) {
                    c = meant[k];
                    ++at_;
                }
            }
            out += c;
        }
        return false;  // no closing quote
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

const KeyValue* KeyValue::find(std::string_view wanted) const {
    for (const KeyValue& child : children)
        if (same_without_case(child.key, wanted)) return &child;
    return nullptr;
}

std::optional<std::string> KeyValue::text(std::string_view wanted) const {
    const KeyValue* child = find(wanted);
    if (!child || child->block) return std::nullopt;
    return child->value;
}

std::optional<KeyValue> parse_key_values(std::string_view text) {
    if (text.size() > max_key_values_size) return std::nullopt;
    KeyValue root;
    root.block = true;
    Reader reader(text);
    if (!reader.read_pairs(root, 0)) return std::nullopt;
    return root;
}

std::optional<KeyValue> read_key_values(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(std::filesystem::u8path(path), ec);
    if (ec || size > max_key_values_size) return std::nullopt;
    try {
        return parse_key_values(platform::read_file(path));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace velmorane::locate
