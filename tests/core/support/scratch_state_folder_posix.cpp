#include "support/scratch_state_folder.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "support/temp_folder.h"

namespace velmorane::testing {

struct ScratchStateFolder::Saved {
    TempFolder folder;
    std::optional<std::string> xdg_data_home;
};

ScratchStateFolder::ScratchStateFolder() : saved_(std::make_unique<Saved>()) {
    if (const char* value = std::getenv("XDG_DATA_HOME")) saved_->xdg_data_home = value;
    ::setenv("XDG_DATA_HOME", saved_->folder.path().c_str(), 1);
}

ScratchStateFolder::~ScratchStateFolder() {
    if (saved_->xdg_data_home)
        ::setenv("XDG_DATA_HOME", saved_->xdg_data_home->c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

}  // namespace velmorane::testing
