#pragma once
// Whole-file operations on game files. Paths are UTF-8; contents are bytes, written as given.
// Failures throw PlatformError with the path and the system's reason.

#include <cstddef>
#include <string>

namespace velmorane::platform {

// No settings file of a game comes near this size: a larger one is refused rather than read.
constexpr std::size_t max_file_size = 64 * 1024 * 1024;

bool exists(const std::string& path);

// Creates the folder and its missing parents; an existing folder is fine.
void create_folders(const std::string& path);

// Reads a whole file. Only a regular file of at most max_file_size bytes is read; the open never
// waits (a FIFO is refused at once).
std::string read_file(const std::string& path);

// Writes a whole file, creating it or overwriting it in place. A read-only file is left untouched
// and reported.
void write_file(const std::string& path, const std::string& bytes);

// Replaces the content of `path` in one step: writes the new content beside it, then renames it
// over the old one, so the file is never seen half written. The file keeps its attributes
// (permission bits and owner on POSIX). A read-only file (Windows read-only attribute; on POSIX no
// owner write bit, or no write access) is left untouched and reported, even for root.
// The temporary file goes on every failure, and those that writes killed half-way left beside
// `path` go before the next write. Where no file can be made beside it (a game folder under
// Program Files) but `path` itself may be written, it is written in place.
void replace_file(const std::string& path, const std::string& bytes);

// Removes the file at `path`; no file there is fine. A read-only file is left untouched and
// reported, as replace_file does; so is a folder.
void remove_file(const std::string& path);

// Copies `from` to `to`, replacing it, keeping the modification time and attributes (permission
// bits on POSIX). A read-only destination is left untouched and reported.
void copy_file(const std::string& from, const std::string& to);

}  // namespace velmorane::platform
