#pragma once
// The program's arguments: an optional game display name and an optional simulator
// address, in any order. An argument holding a full stop is the address.

#include <optional>
#include <string>
#include <vector>

#include "core/shell.h"

namespace velmorane {

struct CommandLine {
    std::optional<std::string> game;
    std::optional<std::string> address;
};

CommandLine classify_arguments(const std::vector<std::string>& args);

// The diagnostic and console lines for a game argument that no entry carries.
void report_unknown_game(Shell& shell);

// The diagnostic and console lines for an address argument that the check rejects while a
// game that synchronises is chosen.
void report_bad_address(Shell& shell);

}  // namespace velmorane
