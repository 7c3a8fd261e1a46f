// The parts of files.h that std::filesystem serves alike on every system.
#include "core/platform/files.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "core/platform/failure.h"
#include "core/platform/processes.h"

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
    if (ec) {
        const Fault fault = ec == std::errc::permission_denied || ec == std::errc::read_only_file_system ? Fault::denied
                            : ec == std::errc::no_such_file_or_directory ? Fault::missing
                                                                         : Fault::other;
        detail::fail_because("create folder " + quoted(path, '\''), ec.message(), fault);
    }
    if (!fs::is_directory(folder, ec)) detail::fail_because("create folder " + quoted(path, '\''), "not a folder");
}

namespace detail {

std::string temporary_beside(const std::string& target) {
    const fs::path path = fs::u8path(target);
    const std::string ours = path.filename().u8string() + ".velmorane-";
    const ProcessId self = current_process_id();
    std::error_code ec;
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        // "NAME.velmorane-PID-N": left by a write of a process that is gone.
        const std::string name = entry.path().filename().u8string();
        if (name.compare(0, ours.size(), ours) != 0) continue;
        const std::string rest = name.substr(ours.size());
        const auto pid = decimal_value(std::string_view(rest).substr(0, rest.find('-')), 0xFFFFFFFFu);
        if (pid && *pid != self && !process_alive(*pid)) fs::remove(entry.path(), ec);
    }
    static std::atomic<unsigned> counter{0};
    return target + ".velmorane-" + std::to_string(self) + "-" + std::to_string(counter++);
}

}  // namespace detail

}  // namespace velmorane::platform
