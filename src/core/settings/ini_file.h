#pragma once
// INI files read strictly, as Python's configparser reads them with names kept as written and
// no interpolation; and written back in the form it writes them.

#include <stdexcept>
#include <string>
#include <vector>

namespace velmorane::settings {

struct IniKey {
    std::string name;
    std::string value;
};

struct IniSection {
    std::string name;
    std::vector<IniKey> keys;  // in the order read
};

struct IniFile {
    std::vector<IniSection> sections;  // in the order read
    bool utf8_mark = false;            // the file starts with a UTF-8 byte-order mark

    IniSection* section(const std::string& name);
    // Sets the key, added as the section's last key when missing.
    static void set(IniSection& section, const std::string& name, const std::string& value);
};

// The file cannot be read as an INI file. Says why, with the line number, for standard output.
class IniError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads `bytes` as an INI file: "[section]" lines, "key = value" or "key: value" lines,
// comment lines (";" or "#" first) and empty lines, ending with LF or CR LF. Names keep their
// case and values are taken as written, blanks around them aside (";" inside a value belongs
// to it). IniError for a key before the first section, a section or a key given twice in one
// section, a value continued on an indented line, or any other line.
IniFile read_ini(const std::string& bytes);

// Each section as "[name]", its keys as "name = value", then an empty line; CR LF line ends.
// Comments are not kept.
std::string write_ini(const IniFile& file);

}  // namespace velmorane::settings
