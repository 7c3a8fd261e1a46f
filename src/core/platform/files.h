#pragma once
// Whole-file operations on game files. Paths are UTF-8; contents are bytes, written as given.
// Failures throw PlatformError with the path and the system's reason.

#include <string>

namespace velmorane::platform {

bool exists(const std::string& path);

// Creates the folder and its missing parents; an existing folder is fine.
void create_folders(const std::string& path);

// Reads a whole file.
std::string read_file(const std::string& path);

// Writes a whole file, creating it or overwriting it in place. A read-only file is left untouched
// and reported.
void write_file(const std::string& path, const std::string& bytes);

// Replaces the content of `path` in one step: writes the new content beside it, then renames it
// over the old one, so the file is never seen half written. The file keeps its attributes
// (permission bits and owner on POSIX). A read-only file (Windows read-only attribute; on POSIX no
// owner write bit, or no write access) is left untouched and reported, even for root.
void replace_file(const std::string& path, const std::string& bytes);

// Copies `from` to `to`, replacing it, keeping the modification time and attributes (permission
// bits on POSIX). A read-only destination is left untouched and reported.
void copy_file(const std::string& from, const std::string& to);

}  // namespace velmorane::platform
