#pragma once
// Process ids for tests that need one of a process that runs, or of none.

#include <algorithm>

#include "core/platform/processes.h"

namespace velmorane::testing {

// A process that runs, other than this one.
inline platform::ProcessId running_process_id() {
    for (const auto id : platform::process_ids())
        if (id != platform::current_process_id() && platform::process_alive(id)) return id;
    return 0;
}

// An id that no running process has.
inline platform::ProcessId gone_process_id() {
    const auto ids = platform::process_ids();
    platform::ProcessId id = 4000004;  // a multiple of 4, as Windows gives them
    while (std::find(ids.begin(), ids.end(), id) != ids.end() || platform::process_alive(id)) id += 4;
    return id;
}

}  // namespace velmorane::testing
