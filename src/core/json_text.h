#pragma once
// The JSON text form of the files this program writes: its state file, and the games' JSON
// settings it rewrites. Four blanks of indentation, one member or element a line, members in
// the order they were read, numbers in their own type, every non-ASCII character as a \u escape
// with lowercase hexadecimal digits (the text is pure ASCII), CR LF between lines and no line
// end after the last brace.

#include <string>

#include <nlohmann/json.hpp>

namespace velmorane {

// Throws nlohmann::json::type_error for a text member that is not UTF-8.
std::string json_text(const nlohmann::ordered_json& value);

}  // namespace velmorane
