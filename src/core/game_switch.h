#pragma once
#include <string>

#include "core/shell.h"

namespace velmorane {

// The switch run on every change of the chooser's current entry: rows, file display,
// picture, a new adapter with its init and greeting. A failure of the picture or the
// adapter is reported in the console and stops nothing else. Re-entrant: an adapter may
// select another entry from inside its init.
void refresh_game(Host& host, const std::string& display_name);

}  // namespace velmorane
