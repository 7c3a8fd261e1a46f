#include "core/platform/processes.h"

namespace velmorane::platform {

std::optional<ProcessId> ProcessView::find(const std::function<bool(const std::string&)>& is_game) const {
    for (const ProcessId id : ids())
        if (still_runs(id, is_game)) return id;
    return std::nullopt;
}

bool ProcessView::still_runs(ProcessId id, const std::function<bool(const std::string&)>& is_game) const {
    const auto executable = name(id);
    return executable && is_game(*executable);
}

}  // namespace velmorane::platform
