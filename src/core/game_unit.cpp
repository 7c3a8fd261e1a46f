#include "core/game_unit.h"

#include "core/text.h"

namespace velmorane {

bool runs_as_game(const GameUnit& unit, const std::string& executable_name) {
    if (!unit.process_names) return false;
    for (const std::string& name : unit.process_names())
        if (same_without_case(executable_name, name)) return true;
    return false;
}

}  // namespace velmorane
