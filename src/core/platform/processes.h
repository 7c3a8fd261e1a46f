#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmorane::platform {

using ProcessId = std::uint32_t;

// Ids of the running processes, in the order the system lists them.
std::vector<ProcessId> process_ids();

// The id of this process.
ProcessId current_process_id();

// Whether a process of that id is running (whoever it belongs to).
bool process_alive(ProcessId id);

// File name of the executable of process `id` ("rFactor2.exe"); none when the process has
// ended or cannot be inspected. For a program running under Wine on Linux, the name of its
// Windows executable.
std::optional<std::string> executable_name(ProcessId id);

// A running process and the file name of its executable, as executable_name gives it.
struct RunningProgram {
    ProcessId id;
    std::string name;
};

// Every running process that can be named, in the order the system lists them: on Windows from
// one snapshot of the system's list, elsewhere id by id.
std::vector<RunningProgram> running_programs();

// The running processes as a game's reader sees them: the system's (tests give others).
struct ProcessView {
    std::function<std::vector<ProcessId>()> ids = process_ids;
    std::function<std::optional<std::string>(ProcessId)> name = executable_name;

    // The first process, in the system's order, whose executable `is_game` recognises; none while
    // none runs. A process that ends, or cannot be inspected, meanwhile is skipped.
    std::optional<ProcessId> find(const std::function<bool(const std::string&)>& is_game) const;
    // Whether process `id` still runs as the game: false once it has ended, or once its id names
    // another program.
    bool still_runs(ProcessId id, const std::function<bool(const std::string&)>& is_game) const;
};

}  // namespace velmorane::platform
