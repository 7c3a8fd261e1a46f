#pragma once
// The program's own state file, "game_info.json" in the state folder: whether rFactor 2's
// shared-memory plug-in has been installed.

#include <string>

namespace velmorane {

inline const std::string state_file_name = "game_info.json";

// True when the state file in `folder` holds a member "rFactor2" whose member "config" is
// exactly "done". A missing, unreadable or malformed file counts as not done.
bool rf2_setup_done(const std::string& folder);

}  // namespace velmorane
