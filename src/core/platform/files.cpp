// The parts of files.h that std::filesystem serves alike on every system.
#include "files.h"

#include <filesystem>
#include <system_error>

#include "failure.h"

namespace velmorane::platform {

namespace fs = std::filesystem;

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::u8path(path), ec);
}

void create_folders(const std::string& path) {
    std::error_code ec;
    const fs::path folder = fs::u8path(path);
    fs::create_directories(folder, ec);
    if (ec) detail::fail_because("create folder " + detail::quoted(path), ec.message());
    if (!fs::is_directory(folder, ec)) detail::fail_because("create folder " + detail::quoted(path), "not a folder");
}

}  // namespace velmorane::platform
