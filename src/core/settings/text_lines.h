#pragma once
// Game files as lines of text. An edit changes the values it is about and keeps every other
// byte as read: the file goes back in the encoding, byte-order mark and line ends it had.

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmorane::settings {

// The game's file does not hold what the edit looks for. Says what, for standard output; the
// reason, when there is one, tells the user in the console.
class EditError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    EditError(const std::string& what, std::string reason) : std::runtime_error(what), reason_(std::move(reason)) {}
    const std::optional<std::string>& reason() const { return reason_; }

private:
    std::optional<std::string> reason_;
};

inline const std::string crlf = "\r\n";

struct Line {
    std::string text;  // without its line end
    std::string end;   // "\r\n", "\n", "\r", or empty for a last line without one
};

// How a file's text is stored. Files without a byte-order mark are bytes of the system's code
// page, kept as they are; the others are read as UTF-8 and written back in their own encoding.
enum class Encoding { code_page, utf8_with_mark, utf16le, utf16be };

struct TextLines {
    Encoding encoding = Encoding::code_page;
    std::vector<Line> lines;
    std::string line_end = crlf;  // the file's own (its first), for the lines an edit adds
};

// Cuts after every line feed (a CR before it is part of the line end, a CR alone is not a line
// end); a last line without one is kept when it is not empty. For readers that take a lone CR
// as a fault in a line.
std::vector<Line> split_lines(const std::string& bytes);

// A file's bytes as lines: UTF-16 (little or big endian) and UTF-8 after their byte-order mark,
// any other file as it stands. Lines end at CR LF, LF or a lone CR; a last line without an end is
// kept when it is not empty. EditError for a file without a mark that holds NUL bytes (text in
// an encoding this program does not edit) and for UTF-16 that does not decode.
TextLines decode_lines(const std::string& bytes);
// The lines back to bytes, in the encoding and with the mark they were read in:
// encode_lines(decode_lines(bytes)) == bytes.
std::string encode_lines(const TextLines& text);

// The lines as one text, each with its line end; and back, cut as decode_lines cuts. For edits
// that do not go line by line: encode_lines(with_text(t, joined_text(t))) gives the same bytes.
std::string joined_text(const TextLines& text);
TextLines with_text(TextLines form, const std::string& joined);

// Inserts `texts` before line `at`, each ending with the file's line end; the line before them
// gets one when it had none.
void insert_lines(TextLines& text, std::size_t at, const std::vector<std::string>& texts);

// `text` with its first values between double quotation marks replaced by `values`, in
// order; everything else kept. EditError when the text holds fewer quoted values.
std::string replace_quoted_values(const std::string& text, const std::vector<std::string>& values);

// `text` without its leading and trailing blanks and tabs.
std::string without_blanks(const std::string& text);

// Whether `text` opens the element `name`: blanks, "<", the name, then a blank, "/" or ">".
bool opens_element(const std::string& text, const std::string& name);

}  // namespace velmorane::settings
