#pragma once
// The stand-in rFactor 2 (the tests' "rFactor2.exe", built beside the core tests) run as a
// process of its own, ended with the object (tests/core/games/rf2_game_process_posix.cpp, _win.cpp).

#include <memory>
#include <string>
#include <vector>

#include "core/platform/processes.h"

namespace velmorane::testing {

class Rf2GameProcess {
public:
    // Returns once the system names the process "rFactor2.exe"; started() tells whether it did.
    explicit Rf2GameProcess(const std::vector<std::string>& arguments);
    Rf2GameProcess(const Rf2GameProcess&) = delete;
    Rf2GameProcess& operator=(const Rf2GameProcess&) = delete;
    ~Rf2GameProcess();

    bool started() const;
    platform::ProcessId id() const;
    // Ends the process and waits for it.
    void end();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmorane::testing
