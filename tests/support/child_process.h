#pragma once
// A program started by a test, its standard output and error captured in files.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmorane::testing {

class ChildProcess {
public:
    // `environment`: variables set for the program, on top of the test's own. `working_folder`:
    // the program's current folder, when not the test's.
    explicit ChildProcess(const std::vector<std::string>& argv,
                          const std::vector<std::pair<std::string, std::string>>& environment = {},
                          const std::filesystem::path& working_folder = {}) {
        char folder_template[] = "/tmp/velmorane_e2e_XXXXXX";
        if (!mkdtemp(folder_template)) throw std::runtime_error("mkdtemp failed");
        folder_ = folder_template;
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            if (!std::freopen((folder_ / "out").c_str(), "w", stdout) ||
                !std::freopen((folder_ / "err").c_str(), "w", stderr))
                _exit(127);
            for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
            if (!working_folder.empty() && chdir(working_folder.c_str()) != 0) _exit(127);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~ChildProcess() {
        if (!exit_code_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void signal(int number) { kill(pid_, number); }

    // A folder of the child's own, removed with it.
    const std::filesystem::path& folder() const { return folder_; }

    // The exit code, once the program has ended within `timeout`.
    std::optional<int> wait(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!exit_code_) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_)
                exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            else if (std::chrono::steady_clock::now() > deadline)
                break;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return exit_code_;
    }

    std::vector<std::string> out_lines() const { return lines("out"); }
    std::vector<std::string> err_lines() const { return lines("err"); }

private:
    std::vector<std::string> lines(const char* file) const {
        std::ifstream in(folder_ / file);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    std::filesystem::path folder_;
    pid_t pid_ = -1;
    std::optional<int> exit_code_;
};

}  // namespace velmorane::testing
