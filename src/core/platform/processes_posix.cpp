#include "core/platform/processes.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

namespace velmorane::platform {

namespace {

std::string after_last_of(const std::string& path, const char* separators) {
    const auto cut = path.find_last_of(separators);
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The loaders of Wine and Proton ("wine", "wine64", "wine64-preloader") run every Windows
// program; its own name is the first word of the command line, as Wine sets it
// ("C:\Program Files\rFactor 2\Bin64\rFactor2.exe").
bool is_wine_loader(const std::string& name) {
    return name == "wine" || name == "wine64" || name == "wine-preloader" || name == "wine64-preloader";
}

}  // namespace

std::vector<ProcessId> process_ids() {
    std::vector<ProcessId> ids;
    const std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
    if (!proc) return ids;
    while (const dirent* entry = readdir(proc.get())) {
        const std::string name = entry->d_name;
        if (!name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); })) {
            ids.push_back(static_cast<ProcessId>(std::stoul(name)));
        }
    }
    return ids;
}

ProcessId current_process_id() { return static_cast<ProcessId>(getpid()); }

bool process_alive(ProcessId id) {
    // Ids that kill() would take for a group of processes, or for them all, name no process.
    if (id == 0 || id > static_cast<ProcessId>(std::numeric_limits<pid_t>::max())) return false;
    // Signal 0 checks without sending: refused for another user's process, which still runs.
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

std::optional<std::string> executable_name(ProcessId id) {
    const std::string folder = "/proc/" + std::to_string(id);
    // No executable to read for a process that has ended, a kernel thread, or another user's.
    char target[4096];
    const ssize_t length = readlink((folder + "/exe").c_str(), target, sizeof target - 1);
    if (length <= 0) return std::nullopt;
    std::string name = after_last_of(std::string(target, static_cast<std::size_t>(length)), "/");
    constexpr char deleted[] = " (deleted)";  // the file was replaced while the program runs
    if (name.size() > sizeof deleted - 1 &&
        name.compare(name.size() - (sizeof deleted - 1), std::string::npos, deleted) == 0) {
        name.erase(name.size() - (sizeof deleted - 1));
    }
    if (is_wine_loader(name)) {
        std::ifstream cmdline(folder + "/cmdline", std::ios::binary);
        std::string first_word;
        std::getline(cmdline, first_word, '\0');
        if (!first_word.empty()) return after_last_of(first_word, "\\/");
    }
    return name;
}

std::vector<RunningProgram> running_programs() {
    std::vector<RunningProgram> programs;
    for (const ProcessId id : process_ids())
        if (auto name = executable_name(id)) programs.push_back({id, std::move(*name)});
    return programs;
}

}  // namespace velmorane::platform
