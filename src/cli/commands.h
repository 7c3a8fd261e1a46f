#pragma once
#include <string>
#include <vector>

namespace velmorane::cli {

// Each returns the process exit code: 0 success, 1 failure reported by the game's adapter,
// 2 usage error.
// Without FILE, configure edits the best file that locate finds, and fails (1) when there is none.
int run_configure(const std::vector<std::string>& args);
// 1 when GAME's file is nowhere on this PC.
int run_locate(const std::vector<std::string>& args);
int run_sync(const std::vector<std::string>& args);
// Runs the session of each game that synchronises while the game runs.
int run_watch(const std::vector<std::string>& args);
int run_listen(const std::vector<std::string>& args);
// 1 also when GAME has no copy to list or put back.
int run_restore(const std::vector<std::string>& args);
// 1 also when a point of GAME's link is not in place, or the library could not be copied.
int run_check(const std::vector<std::string>& args);

}  // namespace velmorane::cli
