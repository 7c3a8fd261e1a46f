// velmorane-cli locate (every game) on a home with three Steam libraries holding 500 app manifests
// and 300 Proton prefixes between them, the nine games' files among them: the time of the whole
// command, 30 times, beside the same command on an empty home; then the search alone, in-process.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/locate/finder.h"
#include "support/bench_steam_home.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace velmorane;
using Clock = std::chrono::steady_clock;

// The whole command, from its start to its end, with `home` as HOME; `found`: the games it found.
double locate_ms(const fs::path& home, std::size_t& found) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    const auto before = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::execl(VELMORANE_CLI, VELMORANE_CLI, "locate", nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(got));
    ::waitpid(child, nullptr, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
    ::close(out[0]);
    found = 0;  // lines with a file rather than "-"
    for (std::size_t from = 0, end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        found += end >= 2 && text.compare(end - 2, 2, "\t-") != 0;
    return ms;
}

void report(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("%-44s median %6.2f ms, max %6.2f ms (%zu runs)\n", what, times[times.size() / 2], times.back(),
                times.size());
}

}  // namespace

int main() {
    testing::TempFolder folder;
    const fs::path home = folder.path() / "home", empty = folder.path() / "empty";
    fs::create_directories(empty);
    testing::build_bench_home(home, folder.path() / "mnt");

    std::vector<double> full, bare;
    std::size_t found = 0, none = 0;
    for (int i = 0; i < 30; ++i) {
        full.push_back(locate_ms(home, found));
        bare.push_back(locate_ms(empty, none));
    }
    std::printf("velmorane-cli locate, 9 games: %zu files found on the large home\n", found);
    report("velmorane-cli locate, large home", full);
    report("velmorane-cli locate, empty home", bare);

    // The search alone: one finder for the nine games, as locate runs it.
    platform::SearchRoots roots;
    roots.home = home.u8string();
    roots.proton = true;
    roots.steam = {(home / ".local" / "share" / "Steam").u8string()};
    roots.xplane_lists = {(home / ".x-plane").u8string()};
    std::vector<double> search;
    for (int i = 0; i < 30; ++i) {
        const auto before = Clock::now();
        locate::Finder finder(roots);
        std::size_t files = 0;
        for (const GameEntry& entry : games())
            if (entry.unit.places) files += finder.files(*entry.unit.places).size();
        search.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
        if (files != 9) std::printf("the search found %zu files, not 9\n", files);
    }
    report("the search alone (in-process), large home", search);
}
