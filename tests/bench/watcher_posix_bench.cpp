// Watching for games (velmorane-cli watch), measured as a program beside the others:
//   - its processor time (per cent of one core) and wake-ups per second with no game running;
//   - the same with one game running, beside a plain `sync` session of the same game;
//   - the time from a game's start to the first datagram the simulator receives.
// The game is a stand-in process under Competizione's executable name ("AC2-Win64-Shipping.exe",
// a copy of the idle stand-in game) whose page this program publishes and rewrites 1000 times a
// second; the simulator is a receiver on loopback. Run under the tests' lock: the page and the
// port are the game's own.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/games/acc/acc.h"
#include "core/platform/shared_memory.h"
#include "core/platform/udp.h"
#include "core/sync/bytes.h"
#include "support/temp_folder.h"

namespace {

using namespace velmorane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* const simulator_ip = "127.0.0.114";

// A program run in the background, its output thrown away, ended with the object.
class Program {
public:
    explicit Program(std::vector<std::string> argv) {
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() { end(SIGKILL); }
    void end(int signal) {
        if (pid_ == 0) return;
        ::kill(pid_, signal);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    pid_t pid() const { return pid_; }

    // Processor time so far, user and system, all threads (from /proc/PID/stat).
    double cpu_seconds() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::stoull(field);
            if (i == 15) stime = std::stoull(field);
        }
        return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
    }
    // Context switches so far, voluntary and not, summed over the threads.
    unsigned long long switches() const {
        unsigned long long total = 0;
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/task")) {
            std::ifstream status(task.path() / "status");
            for (std::string line; std::getline(status, line);)
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                    total += std::stoull(line.substr(line.find(':') + 1));
        }
        return total;
    }

private:
    pid_t pid_ = 0;
};

struct Load {
    double cpu_percent;
    double wakeups_per_second;
};

Load load_of(const Program& program, std::chrono::seconds duration) {
    const double cpu = program.cpu_seconds();
    const auto switches = program.switches();
    std::this_thread::sleep_for(duration);
    const double seconds = std::chrono::duration<double>(duration).count();
    return {100.0 * (program.cpu_seconds() - cpu) / seconds, double(program.switches() - switches) / seconds};
}

// The game's page, rewritten 1000 times a second from a thread of its own.
class GamePage {
public:
    GamePage() {
        platform::SharedMemory::remove(name_);
        page_.emplace(
            platform::SharedMemory::open(name_, sync::acc_page_size, platform::SharedMemory::Access::read_write));
        writer_ = std::thread([this] {
            for (std::int32_t n = 1; !stop_; ++n) {
                sync::put_f32(page_->data() + 28, float(n % 300));
                sync::put_i32(page_->data(), n);
                std::this_thread::sleep_for(1ms);
            }
        });
    }
    ~GamePage() {
        stop_ = true;
        writer_.join();
        page_.reset();
        platform::SharedMemory::remove(name_);
    }

private:
    const std::string name_ = "Local\\acpmf_physics";
    std::optional<platform::SharedMemory> page_;
    std::atomic<bool> stop_{false};
    std::thread writer_;
};

void print(const char* what, const Load& load) {
    std::printf("  %-44s %7.3f %% of one core, %7.1f wake-ups/s\n", what, load.cpu_percent, load.wakeups_per_second);
}

}  // namespace

int main() {
    testing::TempFolder folder;
    const std::string game = folder / "AC2-Win64-Shipping.exe";
    std::filesystem::copy_file(VELMORANE_IDLE_GAME, game);
    platform::UdpReceiver simulator(simulator_ip, sync::acc_udp_port);
    const auto drain = [&] {
        while (simulator.receive(0ms)) {
        }
    };
    const auto measured = 20s;

    std::printf("velmorane-cli watch, measured over %lld s each:\n", static_cast<long long>(measured.count()));
    {
        Program watch({VELMORANE_CLI, "watch", simulator_ip});
        std::this_thread::sleep_for(3s);  // past its start
        print("watch, no game running", load_of(watch, measured));
    }
    {
        GamePage page;
        Program competizione({game});
        Program watch({VELMORANE_CLI, "watch", simulator_ip});
        std::this_thread::sleep_for(4s);
        drain();
        print("watch, Competizione running", load_of(watch, measured));
    }
    {
        GamePage page;
        Program competizione({game});
        Program sync({VELMORANE_CLI, "sync", "Assetto Corsa Competizione", simulator_ip});
        std::this_thread::sleep_for(4s);
        drain();
        print("sync, Competizione running (for comparison)", load_of(sync, measured));
    }

    // From the game's start to the first datagram, the game ended and started again each time.
    GamePage page;
    Program watch({VELMORANE_CLI, "watch", simulator_ip});
    std::this_thread::sleep_for(3s);
    std::vector<double> delays;
    for (int run = 0; run < 12; ++run) {
        drain();
        const auto start = Clock::now();
        Program competizione({game});
        if (!simulator.receive(10s)) {
            std::printf("  no datagram within 10 s of the game's start\n");
            continue;
        }
        delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        competizione.end(SIGKILL);
        // The session ends at the next look; a pause of its own so that starts fall anywhere in
        // the watcher's period.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500 + 337 * run % 1500));
    }
    std::sort(delays.begin(), delays.end());
    if (!delays.empty())
        std::printf("Game start to first datagram (%zu starts): min %.0f ms, median %.0f ms, max %.0f ms\n",
                    delays.size(), delays.front(), delays[delays.size() / 2], delays.back());
}
