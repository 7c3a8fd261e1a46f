#pragma once
// ZIP archives made by the tests, with libzip, entries as given: names are not checked.

#include <zip.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmorane::testing {

struct ZipEntry {
    enum Kind { file, folder, link };
    std::string name;
    std::string bytes;  // a file's content, or the path a link leads to
    Kind kind = file;
};

// The bytes of an archive holding `entries`, in order. A link is stored as Unix tools store
// it: the Unix host system, the link type in the mode, the path as content.
inline std::string zip_archive(const std::vector<ZipEntry>& entries) {
    const auto check = [](bool ok, const char* what) {
        if (!ok) throw std::runtime_error(std::string("making a test archive: ") + what);
    };
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    check(buffer != nullptr, "buffer");
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    check(archive != nullptr, "open");
    for (const ZipEntry& entry : entries) {
        zip_int64_t index;
        if (entry.kind == ZipEntry::folder) {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* content = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
            check(content != nullptr, "entry content");
            index = zip_file_add(archive, entry.name.c_str(), content, ZIP_FL_ENC_UTF_8);
        }
        check(index >= 0, zip_strerror(archive));
        if (entry.kind == ZipEntry::link)
            check(zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                                   0120777u << 16) == 0,
                  "link attributes");
    }
    check(zip_close(archive) == 0, "close");

    std::string bytes;
    check(zip_source_open(buffer) == 0, "reopen");
    char chunk[4096];
    for (zip_int64_t got; (got = zip_source_read(buffer, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, static_cast<std::size_t>(got));
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

}  // namespace velmorane::testing
