#pragma once
// The version information of a Windows program or library (its VERSIONINFO resource), read from
// the file's bytes on every system, without loading the file: what Windows shows in a file's
// "Details" ("ProductName", "FileVersion", "OriginalFilename"...).

#include <map>
#include <string>
#include <string_view>

namespace velmorane {

// The strings of the version information in the PE file `file`, as UTF-8: those of its first
// version resource, every string table of it (the first table's value when a name repeats).
// Empty when the bytes are no PE file, carry no version information, or hold it damaged.
std::map<std::string, std::string> version_strings(std::string_view file);

}  // namespace velmorane
