#pragma once
// A stand-in game built beside the core tests under the game's file name (rFactor 2's
// "rFactor2.exe", EVO's "AssettoCorsaEVO.exe") run as a process of its own, ended with the object
// (tests/core/games/stand_in_process_posix.cpp, _win.cpp).

#include <memory>
#include <string>
#include <vector>

#include "core/platform/processes.h"

namespace velmorane::testing {

class StandInProcess {
public:
    // Starts the program `program_file` of the core tests' folder (a path below it); returns once
    // the system names the process by its file name. started() tells whether it did.
    StandInProcess(const std::string& program_file, const std::vector<std::string>& arguments);
    StandInProcess(const StandInProcess&) = delete;
    StandInProcess& operator=(const StandInProcess&) = delete;
    ~StandInProcess();

    bool started() const;
    platform::ProcessId id() const;
    // Ends the process and waits for it.
    void end();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmorane::testing
