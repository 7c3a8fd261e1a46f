#pragma once
// What the commands share: options among the arguments, and the end of a running command by
// SIGINT, SIGTERM or time.

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/platform/pacing.h"

namespace velmorane::cli {

struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::vector<std::string>> options;  // "--name" to its values, in order
};

// Every "--name" of `known` takes the argument after it as its value. Throws
// std::invalid_argument for an unknown option or a missing value.
Arguments parse_arguments(const std::vector<std::string>& args, const std::set<std::string>& known);

// The whole of `text` as a decimal number ("12", "0.5"), or none.
std::optional<double> parse_number(const std::string& text);

// The last value of "--seconds": a positive number of seconds, or none. Throws
// std::invalid_argument.
std::optional<std::chrono::milliseconds> seconds_option(const Arguments& arguments);

// The catalogue position of `game` once both it and `address` pass the checks; none after
// writing why to standard error (a usage error).
std::optional<std::size_t> checked_game(const std::string& game, const std::string& address);

// What ends a running command early: the user's request to end (SIGINT, SIGTERM; Ctrl+C or the
// console closing on Windows), or the command's own (a session that failed).
platform::StopSignal& stop_request();

// From here on the user's request to end wakes stop_request() instead of ending the process.
// Call before the command starts any thread.
void watch_stop_signals();

// Blocks until stop_request() is woken, or `duration` has passed when there is one; true when
// woken.
bool wait_for_stop(std::optional<std::chrono::milliseconds> duration);

}  // namespace velmorane::cli
