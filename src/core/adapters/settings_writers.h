#pragma once
#include <memory>
#include <string>

#include "../adapter.h"

namespace velmorane {

// A new adapter of the game settings writers by its adapter name; nullptr for a name this
// build has no writer for. The Windows build of the core carries none (no XML library for
// mingw-w64): its catalogue offers them as pending.
std::shared_ptr<Adapter> make_settings_writer(const std::string& adapter_name);

}  // namespace velmorane
