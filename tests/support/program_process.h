#pragma once
// A program started by a test as a process of its own: its standard output and error read
// through pipes while it runs, its exit code once it ends within a time, and the request to end
// that a terminal gives it. The interface holds for any system; the Windows implementation is
// program_process_win.cpp (CreateProcessW). POSIX tests start programs with child_process.h.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmorane::testing {

class ProgramProcess {
public:
    // `argv[0]` is the program's path; every argument reaches the program's argv as it is given
    // (spaces, quotes and backslashes included). Standard input is empty. Throws
    // std::runtime_error when the program cannot be started.
    explicit ProgramProcess(const std::vector<std::string>& argv);
    // A program still running is ended first.
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // The program's process id.
    std::uint32_t id() const;

    // The exit code, once the program has ended within `timeout`.
    std::optional<int> wait(std::chrono::milliseconds timeout);

    // The user's request that the program end, as the terminal gives it: Ctrl+C in the
    // program's own console on Windows. False when it could not be given.
    bool request_end();

    // The lines the program has written so far, without their line ends (LF or CR LF); a last
    // line not yet ended is left out until the program ends.
    std::vector<std::string> out_lines() const;
    std::vector<std::string> err_lines() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmorane::testing
