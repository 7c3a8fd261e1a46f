// The link check of every game (velmorane-cli check), on the locate benchmark's home: three Steam
// libraries, 500 app manifests, 300 Proton prefixes, the nine games' files among them. In-process,
// the check of all the catalogue's games one after the other, each finding its file as the window
// does; then the whole command, once per game, and the sum over the games.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/link_check.h"
#include "support/bench_steam_home.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace velmorane;
using Clock = std::chrono::steady_clock;

const char* const address = "192.168.1.52";

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// velmorane-cli check GAME ADDRESS, from its start to its end.
double check_command_ms(const std::string& game) {
    const auto before = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) ::_exit(127);
        ::execl(VELMORANE_CLI, VELMORANE_CLI, "check", game.c_str(), address, nullptr);
        ::_exit(127);
    }
    ::waitpid(child, nullptr, 0);
    return ms_since(before);
}

void report(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("%-52s median %7.2f ms, max %7.2f ms (%zu runs)\n", what, times[times.size() / 2], times.back(),
                times.size());
}

}  // namespace

int main() {
    testing::TempFolder folder;
    const fs::path home = folder.path() / "home";
    testing::build_bench_home(home, folder.path() / "mnt");
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");

    std::vector<double> all;
    std::size_t points = 0, checked = 0;
    // The checks' diagnostics (standard output) go nowhere meanwhile.
    std::fflush(stdout);
    const int saved_stdout = ::dup(STDOUT_FILENO);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
    for (int run = 0; run < 30; ++run) {
        const auto before = Clock::now();
        points = checked = 0;
        for (const GameEntry& entry : games()) {
            const auto found = check_link(entry.unit, LinkQuery::on_this_pc(entry.unit, std::string(address)));
            points += found.size();
            checked += !found.empty();
        }
        all.push_back(ms_since(before));
    }
    std::fflush(stdout);
    ::dup2(saved_stdout, STDOUT_FILENO);
    ::close(saved_stdout);
    std::printf("link check of the %zu games: %zu games checked, %zu points\n", games().size(), checked, points);
    report("every game's check, in-process, large home", all);
    std::fflush(stdout);  // not to be written again by the children

    std::vector<double> commands;
    for (int run = 0; run < 10; ++run) {
        double sum = 0;
        for (const GameEntry& entry : games())
            if (entry.unit.link) sum += check_command_ms(entry.display_name);
        commands.push_back(sum);
    }
    report("velmorane-cli check, every checked game, summed", commands);
}
