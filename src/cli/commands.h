#pragma once
#include <string>
#include <vector>

namespace velmorane::cli {

// Each returns the process exit code: 0 success, 1 failure reported by the game's adapter,
// 2 usage error.
int run_configure(const std::vector<std::string>& args);
int run_sync(const std::vector<std::string>& args);
int run_listen(const std::vector<std::string>& args);
// 1 also when GAME has no copy to list or put back.
int run_restore(const std::vector<std::string>& args);

}  // namespace velmorane::cli
