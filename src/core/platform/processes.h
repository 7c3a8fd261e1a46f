#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmorane::platform {

using ProcessId = std::uint32_t;

// Ids of the running processes.
std::vector<ProcessId> process_ids();

// File name of the executable of process `id` ("rFactor2.exe"); none when the process has
// ended or cannot be inspected. Under Wine on Linux, the Windows executable's name.
std::optional<std::string> executable_name(ProcessId id);

}  // namespace velmorane::platform
