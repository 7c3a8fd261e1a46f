#pragma once
// ZIP archives unpacked into a folder, which none of their entries may leave.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/platform/error.h"

namespace velmorane::settings {

// Why an entry may not be unpacked into a folder, or none when it may: a name that is empty,
// absolute, starts with a drive letter or has a ".." part ("/" and "\" both separate parts), or
// an entry that is a symbolic link, as the external attributes of its host system say.
std::optional<std::string> refused_entry(const std::string& name, std::uint8_t host_system, std::uint32_t attributes);

// The archive is not a ZIP archive, cannot be read, or holds a refused entry. Says why, for
// standard output.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An entry that could not be written where it goes: that file or folder, and the system's reason
// (what(), fault()).
class EntryNotWritten : public platform::PlatformError {
public:
    EntryNotWritten(std::string path, const platform::PlatformError& failure)
        : PlatformError(failure.what(), failure.fault()), path_(std::move(path)) {}
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct ArchiveFile {
    std::string name;  // its parts joined with "/", as it lands under the folder
    std::uint64_t size;
};
// The files (not the folders) of the ZIP archive held in `bytes`, in its order. ArchiveError.
std::vector<ArchiveFile> archive_files(const std::string& bytes);

// Unpacks the ZIP archive held in `bytes` into `folder`, creating the entries' folders and
// replacing files of the same name; the entries' parts are joined with `separator`. Every
// entry is checked before anything is written: an archive with a refused entry writes nothing.
// ArchiveError, or EntryNotWritten for a file or folder that cannot be written.
void extract_archive(const std::string& bytes, const std::string& folder,
                     char separator = static_cast<char>(std::filesystem::path::preferred_separator));

}  // namespace velmorane::settings
