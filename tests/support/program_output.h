#pragma once
// Waiting on what a program started by a test writes.

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace velmorane::testing {

namespace detail {
// Whether `line` stands `times` times among what `lines` gives within `timeout`.
template <class Lines>
bool wait_for(const Lines& lines, const std::string& line, std::size_t times, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        const auto now = lines();
        if (std::size_t(std::count(now.begin(), now.end(), line)) >= times) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}
}  // namespace detail

// Whether `line` stands `times` times among the program's lines of standard output within
// `timeout`. `Program` gives them with out_lines().
template <class Program>
bool wait_for_line(const Program& program, const std::string& line, std::size_t times = 1,
                   std::chrono::milliseconds timeout = std::chrono::seconds(8)) {
    return detail::wait_for([&] { return program.out_lines(); }, line, times, timeout);
}

// The same on standard error, which `Program` gives with err_lines().
template <class Program>
bool wait_for_error_line(const Program& program, const std::string& line,
                         std::chrono::milliseconds timeout = std::chrono::seconds(8)) {
    return detail::wait_for([&] { return program.err_lines(); }, line, 1, timeout);
}

// What the program has written, for the failure messages.
template <class Program>
std::string output_of(const Program& program) {
    std::string text;
    for (const auto& line : program.out_lines()) text += "\n  out: " + line;
    for (const auto& line : program.err_lines()) text += "\n  err: " + line;
    return text;
}

}  // namespace velmorane::testing
