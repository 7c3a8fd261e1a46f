#pragma once
// The user's Documents folder, where Windows games keep the user's own settings.

#include <string>

namespace velmorane::platform {

// The Documents folder as the system knows it (UTF-8): on Windows the known folder, wherever
// the user moved it; elsewhere XDG_DOCUMENTS_DIR, else ~/Documents.
std::string documents_folder();

// Whether Windows games run here under Proton, where each Steam library keeps one Windows
// prefix per game ("steamapps/compatdata/APP/pfx"): everywhere but on Windows.
bool games_under_proton();

}  // namespace velmorane::platform
