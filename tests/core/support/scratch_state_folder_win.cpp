#include "support/scratch_state_folder.h"

#include <filesystem>
#include <string>

#include "core/platform/system.h"
#include "support/unique_name.h"

namespace velmorane::testing {

namespace fs = std::filesystem;

namespace {
// Removes `path` and all in it, read-only files included.
void remove_everything(const fs::path& path) {
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(path, ec))
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
}
}  // namespace

struct ScratchStateFolder::Saved {
    fs::path state = fs::u8path(platform::state_folder());
    fs::path backups = state / "backups";
    fs::path aside = state / unique_name("backups.kept-by-test");
    bool had_root = fs::exists(state.parent_path());
    bool had_state = fs::exists(state);
    bool had_backups = fs::exists(backups);
};

ScratchStateFolder::ScratchStateFolder() : saved_(std::make_unique<Saved>()) {
    if (saved_->had_backups) fs::rename(saved_->backups, saved_->aside);
}

ScratchStateFolder::~ScratchStateFolder() {
    remove_everything(saved_->backups);
    std::error_code ec;
    if (saved_->had_backups) fs::rename(saved_->aside, saved_->backups, ec);
    if (!saved_->had_root)
        remove_everything(saved_->state.parent_path());
    else if (!saved_->had_state)
        remove_everything(saved_->state);
}

}  // namespace velmorane::testing
