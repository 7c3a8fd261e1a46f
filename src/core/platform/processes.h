#pragma once
#include <cstdint>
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

}  // namespace velmorane::platform
