/*
 * Starts a helper program from the program folder with posix_spawn and keeps it alive for as long
 * as the object lives. The constructor returns once the system reports the process under its file
 * name, or gives up after five seconds and kills it. Callers therefore ask started() before they
 * rely on id(). The destructor and the timeout share end(), which kills and reaps the child.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/platform/system.h"
#include "support/stand_in_process.h"

namespace velmorane::testing {

struct StandInProcess::Impl {
    pid_t pid = 0;
    bool running = false;
};

StandInProcess::StandInProcess(const std::string& program_file, const std::vector<std::string>& arguments)
    : impl_(std::make_unique<Impl>()) {
    const std::string file_name = std::filesystem::u8path(program_file).filename().u8string();
    std::string program = platform::program_folder() + "/" + program_file;
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // argv points into the strings of words, so words must not change before the spawn; the null
    // pointer marks the end of the list.
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // posix_spawn returns an error number rather than -1, so only 0 means a child exists.
    impl_->running = posix_spawn(&impl_->pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
    // posix_spawn returns before the exec is over: wait until the process goes by its name.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (impl_->running && platform::executable_name(id()) != std::optional<std::string>(file_name)) {
        if (std::chrono::steady_clock::now() > give_up) {
            end();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

StandInProcess::~StandInProcess() { end(); }

bool StandInProcess::started() const { return impl_->running; }

platform::ProcessId StandInProcess::id() const { return static_cast<platform::ProcessId>(impl_->pid); }

void StandInProcess::end() {
    // Once reaped, the pid may belong to another process, so a second call must not signal it.
    if (!impl_->running) return;
    kill(impl_->pid, SIGKILL);
    waitpid(impl_->pid, nullptr, 0);
    impl_->running = false;
}

}  // namespace velmorane::testing
