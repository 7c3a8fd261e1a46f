#include "core/settings/ini_file.h"

#include <ini.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/settings/text_lines.h"

namespace velmorane::settings {

namespace {

const std::string_view utf8_mark = "\xEF\xBB\xBF";
const char* const blanks = " \t\v\f";

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) + 1 - first);
}

template <class Named>
bool has_name(const std::vector<Named>& items, std::string_view name) {
    return std::any_of(items.begin(), items.end(), [&](const Named& item) { return item.name == name; });
}

// One read. inih takes the lines one at a time from here: it tells the key lines from the
// others and finds their equals sign; names and values are taken from the line itself, since
// inih cuts long names and what follows " ;" in a value. inih says nothing of section lines,
// of keys given twice or of indented lines that continue a value, so those are seen here as the
// lines go by.
class Reading {
public:
    explicit Reading(const std::string& bytes) {
        std::string_view rest = bytes;
        if (rest.substr(0, utf8_mark.size()) == utf8_mark) {
            file_.utf8_mark = true;
            rest.remove_prefix(utf8_mark.size());
        }
        for (const Line& line : split_lines(std::string(rest))) lines_.push_back(line.text);
    }

    IniFile run() && {
        const int failed_line = ini_parse_stream(&Reading::next_line, this, &Reading::on_key, this);
        if (failed_line > 0 && (error_.empty() || static_cast<std::size_t>(failed_line) < error_line_))
            throw IniError("line " + std::to_string(failed_line) + ": neither a section, a key, a comment nor empty");
        if (!error_.empty()) throw IniError(error_);
        return std::move(file_);
    }

private:
    static char* next_line(char* buffer, int size, void* self) {
        return static_cast<Reading*>(self)->next_line(buffer, static_cast<std::size_t>(size));
    }
    static int on_key(void* self, const char*, const char*, const char*) {
        return static_cast<Reading*>(self)->on_key() ? 1 : 0;
    }

    // Hands inih the next line, ended by a line feed; none at the end or after a failure.
    char* next_line(char* buffer, std::size_t size) {
        if (!error_.empty() || handed_ == lines_.size()) return nullptr;
        const std::string& line = lines_[handed_++];
        if (line.find_first_of(std::string("\r\0", 2)) != std::string::npos) {
            fail("a carriage return or a null byte inside the line");
            return nullptr;
        }
        if (line.size() + 2 > size) {
            fail("longer than " + std::to_string(size - 2) + " bytes");
            return nullptr;
        }
        const std::string_view text = trimmed(line);
        if (!text.empty() && text.front() != ';' && text.front() != '#') {
            if (key_in_section_ && line.find_first_not_of(blanks) != 0) {
                fail("an indented line that continues a value");
                return nullptr;
            }
            if (text.front() == '[' && !open_section(text)) return nullptr;
        }
        std::memcpy(buffer, line.data(), line.size());
        buffer[line.size()] = '\n';
        buffer[line.size() + 1] = '\0';
        return buffer;
    }

    // "[name]", alone on its line.
    bool open_section(std::string_view text) {
        const std::string_view name = text.size() >= 2 && text.back() == ']' ? text.substr(1, text.size() - 2) : "";
        if (name.empty() || name.find(']') != std::string_view::npos) {
            fail("not a section line");
            return false;
        }
        if (has_name(file_.sections, name)) {
            fail("section " + std::string(name) + " given twice");
            return false;
        }
        file_.sections.push_back({std::string(name), {}});
        key_in_section_ = false;
        return true;
    }

    // The line just handed is "name = value" or "name: value".
    bool on_key() {
        const std::string_view text = trimmed(lines_[handed_ - 1]);
        const std::size_t equals = text.find_first_of("=:");
        IniKey key{std::string(trimmed(text.substr(0, equals))), std::string(trimmed(text.substr(equals + 1)))};
        if (file_.sections.empty()) {
            fail("a key before the first section");
            return false;
        }
        IniSection& section = file_.sections.back();
        if (key.name.empty()) {
            fail("a key without a name");
            return false;
        }
        if (has_name(section.keys, key.name)) {
            fail("key " + key.name + " given twice in section " + section.name);
            return false;
        }
        section.keys.push_back(std::move(key));
        key_in_section_ = true;
        return true;
    }

    // Notes the first failure, on the line just handed.
    void fail(const std::string& why) {
        if (!error_.empty()) return;
        error_line_ = handed_;
        error_ = "line " + std::to_string(handed_) + ": " + why;
    }

    std::vector<std::string> lines_;  // without their ends
    std::size_t handed_ = 0;          // lines handed to inih so far
    bool key_in_section_ = false;     // a key since the last section line
    IniFile file_;
    std::string error_;
    std::size_t error_line_ = 0;
};

}  // namespace

IniSection* IniFile::section(const std::string& name) {
    const auto found =
        std::find_if(sections.begin(), sections.end(), [&](const IniSection& s) { return s.name == name; });
    return found == sections.end() ? nullptr : &*found;
}

void IniFile::set(IniSection& section, const std::string& name, const std::string& value) {
    const auto found =
        std::find_if(section.keys.begin(), section.keys.end(), [&](const IniKey& key) { return key.name == name; });
    if (found != section.keys.end())
        found->value = value;
    else
        section.keys.push_back({name, value});
}

IniFile read_ini(const std::string& bytes) { return Reading(bytes).run(); }

std::string write_ini(const IniFile& file) {
    std::string out = file.utf8_mark ? std::string(utf8_mark) : std::string();
    for (const IniSection& section : file.sections) {
        out += "[" + section.name + "]" + crlf;
        for (const IniKey& key : section.keys) out += key.name + " = " + key.value + crlf;
        out += crlf;
    }
    return out;
}

}  // namespace velmorane::settings
