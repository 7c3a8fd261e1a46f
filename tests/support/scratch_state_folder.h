#pragma once
// While it lives, the program's state folder (platform::state_folder()) is the test's own and
// starts without copy sets: on Linux a fresh temporary folder (XDG_DATA_HOME); on Windows, where
// the folder is fixed, whatever the test adds is removed afterwards and the folder's own
// "backups" is put back as it was. Core tests only (tests/core/support/).

#include <memory>

namespace velmorane::testing {

class ScratchStateFolder {
public:
    ScratchStateFolder();
    ~ScratchStateFolder();
    ScratchStateFolder(const ScratchStateFolder&) = delete;
    ScratchStateFolder& operator=(const ScratchStateFolder&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace velmorane::testing
