#pragma once
// Whole-file operations on game files. Paths are UTF-8. Failures throw PlatformError.

#include <string>

namespace velmorane::platform {

bool exists(const std::string& path);

// Creates the folder and its missing parents.
void create_folders(const std::string& path);

// Reads and writes a whole file as bytes.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// Replaces the content of `path` in one step: writes beside it, then renames over it. A file
// that cannot be opened for writing (read-only) is left untouched and reported.
void replace_file(const std::string& path, const std::string& bytes);

// Copies `from` to `to`, replacing it, keeping the modification time and attributes.
void copy_file(const std::string& from, const std::string& to);

}  // namespace velmorane::platform
