#include "core/platform/documents.h"

#include <cstdlib>

namespace velmorane::platform {

std::string documents_folder() {
    if (const char* folder = std::getenv("XDG_DOCUMENTS_DIR"); folder && *folder) return folder;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/Documents";
}

bool games_under_proton() { return true; }

}  // namespace velmorane::platform
