#include "core/settings/archive.h"

#include <zip.h>

#include <cctype>
#include <memory>
#include <vector>

#include "core/platform/files.h"
#include "core/text.h"

namespace velmorane::settings {

namespace {

// The names of the entry's folders and file, without empty and "." parts.
std::vector<std::string> parts_of(const std::string& name) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = name.find_first_of("/\\", from);
        std::string part = name.substr(from, end - from);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        if (end == std::string::npos) return parts;
        from = end + 1;
    }
}

bool is_link(std::uint8_t host_system, std::uint32_t attributes) {
    switch (host_system) {
        case ZIP_OPSYS_UNIX:
        case ZIP_OPSYS_OS_X:
            // The Unix mode in the upper half: S_IFLNK.
            return ((attributes >> 16) & 0170000) == 0120000;
        case ZIP_OPSYS_DOS:
        case ZIP_OPSYS_WINDOWS_NTFS:
        case ZIP_OPSYS_VFAT: return (attributes & 0x400) != 0;  // FILE_ATTRIBUTE_REPARSE_POINT
        default: return false;
    }
}

std::string reason(zip_error_t& error) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

using Archive = std::unique_ptr<zip_t, decltype(&zip_discard)>;

Archive open_archive(const std::string& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) throw ArchiveError(reason(error));
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        zip_source_free(source);
        throw ArchiveError(reason(error));
    }
    zip_error_fini(&error);
    return Archive(archive, zip_discard);
}

std::string read_entry(zip_t* archive, zip_uint64_t index, const std::string& name) {
    const std::string what = "read entry " + quoted(name, '\'') + ": ";
    zip_stat_t stat;
    if (zip_stat_index(archive, index, 0, &stat) != 0) throw ArchiveError(what + zip_strerror(archive));
    const auto close = [](zip_file_t* file) { zip_fclose(file); };
    const std::unique_ptr<zip_file_t, decltype(close)> file(zip_fopen_index(archive, index, 0), close);
    if (!file) throw ArchiveError(what + zip_strerror(archive));
    std::string bytes;
    if (stat.valid & ZIP_STAT_SIZE) bytes.reserve(stat.size);
    char buffer[65536];
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), buffer, sizeof buffer);
        if (got < 0) throw ArchiveError(what + zip_file_strerror(file.get()));
        if (got == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

std::optional<std::string> refused_entry(const std::string& name, std::uint8_t host_system, std::uint32_t attributes) {
    if (!name.empty() && (name.front() == '/' || name.front() == '\\')) return "an absolute path";
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return "a drive letter";
    const std::vector<std::string> parts = parts_of(name);
    if (parts.empty()) return "no name";
    for (const std::string& part : parts)
        if (part == "..") return "a \"..\" part";
    if (is_link(host_system, attributes)) return "a symbolic link";
    return std::nullopt;
}

std::vector<ArchiveFile> archive_files(const std::string& bytes) {
    const Archive archive = open_archive(bytes);
    std::vector<ArchiveFile> files;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE))
            throw ArchiveError("entry " + std::to_string(index) + ": " + zip_strerror(archive.get()));
        const std::string name = stat.name;
        if (name.empty() || name.back() == '/' || name.back() == '\\') continue;
        std::string joined;
        for (const std::string& part : parts_of(name)) joined += (joined.empty() ? "" : "/") + part;
        files.push_back({joined, stat.size});
    }
    return files;
}

void extract_archive(const std::string& bytes, const std::string& folder, char separator) {
    const Archive archive = open_archive(bytes);
    struct Entry {
        zip_uint64_t index;
        std::string name;
        std::string path;  // where it goes
    };
    std::vector<Entry> entries;
    const zip_uint64_t count = static_cast<zip_uint64_t>(zip_get_num_entries(archive.get(), 0));
    for (zip_uint64_t index = 0; index < count; ++index) {
        const char* name = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
        zip_uint8_t host_system = 0;
        zip_uint32_t attributes = 0;
        if (!name || zip_file_get_external_attributes(archive.get(), index, 0, &host_system, &attributes) != 0)
            throw ArchiveError("entry " + std::to_string(index) + ": " + zip_strerror(archive.get()));
        if (const auto why = refused_entry(name, host_system, attributes))
            throw ArchiveError("entry " + quoted(name, '\'') + " refused: " + *why);
        Entry entry{index, name, folder};
        for (const std::string& part : parts_of(name)) entry.path += separator + part;
        entries.push_back(std::move(entry));
    }

    for (const Entry& entry : entries) {
        try {
            if (entry.name.back() == '/' || entry.name.back() == '\\') {
                platform::create_folders(entry.path);
            } else {
                platform::create_folders(entry.path.substr(0, entry.path.rfind(separator)));
                platform::replace_file(entry.path, read_entry(archive.get(), entry.index, entry.name));
            }
        } catch (const platform::PlatformError& e) {
            throw EntryNotWritten(entry.path, e);
        }
    }
}

}  // namespace velmorane::settings
