#pragma once
// Game files as lines of bytes. An edit changes the values it is about and keeps every other
// byte as read: no code page conversion, no change of line ends.

#include <stdexcept>
#include <string>
#include <vector>

namespace velmorane::settings {

// The game's file does not hold what the edit looks for. Says what, for standard output.
class EditError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline const std::string crlf = "\r\n";

struct Line {
    std::string text;  // without its line end
    std::string end;   // "\r\n", "\n", or empty for a last line without one
};

// Cuts after every line feed; a last line without one is kept when it is not empty.
std::vector<Line> split_lines(const std::string& bytes);
std::string join_lines(const std::vector<Line>& lines);

// `text` with its first values between double quotation marks replaced by `values`, in
// order; everything else kept. EditError when the text holds fewer quoted values.
std::string replace_quoted_values(const std::string& text, const std::vector<std::string>& values);

// Whether `text` opens the element `name`: blanks, "<", the name, then a blank, "/" or ">".
bool opens_element(const std::string& text, const std::string& name);

}  // namespace velmorane::settings
