#pragma once
// Waiting on what a program started by a test writes.

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace velmorane::testing {

// Whether `line` stands `times` times among the program's lines of standard output within
// `timeout`. `Program` gives them with out_lines().
template <class Program>
bool wait_for_line(const Program& program, const std::string& line, std::size_t times = 1,
                   std::chrono::milliseconds timeout = std::chrono::seconds(8)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        const auto lines = program.out_lines();
        if (std::size_t(std::count(lines.begin(), lines.end(), line)) >= times) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

}  // namespace velmorane::testing
