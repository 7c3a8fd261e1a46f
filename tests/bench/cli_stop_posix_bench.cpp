// velmorane-cli sync ended by Ctrl+C: the time from SIGINT to the end of the process, 20 times,
// while it sends and while it waits for the game.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/games/acc/acc.h"
#include "core/platform/shared_memory.h"
#include "core/sync/bytes.h"

namespace {

using namespace velmorane;
using Clock = std::chrono::steady_clock;

// Starts the command, waits for `line` on its standard output, then times SIGINT to its end.
double stop_time_ms(const std::string& line) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::freopen("/dev/null", "w", stderr);  // the lamp
        ::execl(VELMORANE_CLI, VELMORANE_CLI, "sync", "Assetto Corsa Competizione", "127.0.0.53", nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    std::string seen;
    char buffer[4096];
    for (ssize_t got; seen.find(line) == std::string::npos && (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        seen.append(buffer, std::size_t(got));
    const auto before = Clock::now();
    ::kill(child, SIGINT);
    ::waitpid(child, nullptr, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
    ::close(out[0]);
    return ms;
}

void report(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("%-8s median %.2f ms, max %.2f ms (%zu stops)\n", what, times[times.size() / 2], times.back(),
                times.size());
}

}  // namespace

int main() {
    const std::string page_name = "Local\\acpmf_physics";
    std::vector<double> sending, waiting;
    {
        platform::SharedMemory::remove(page_name);
        auto page =
            platform::SharedMemory::open(page_name, sync::acc_page_size, platform::SharedMemory::Access::read_write);
        sync::put_i32(page.data(), 1);
        for (int i = 0; i < 20; ++i) sending.push_back(stop_time_ms("REUSSIE!"));
        platform::SharedMemory::remove(page_name);
    }
    for (int i = 0; i < 20; ++i) waiting.push_back(stop_time_ms("En attente"));
    std::printf("velmorane-cli sync, SIGINT to the end of the process:\n");
    report("sending", sending);
    report("waiting", waiting);
}
