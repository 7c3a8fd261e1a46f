#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "core/platform/processes.h"
#include "support/temp_folder.h"

namespace velmorane::platform {
namespace {

namespace fs = std::filesystem;

// Runs a copy of `sleep` named `file_name`, with `argv0` as the first word of its command line,
// as Wine runs a Windows program.
class ProgramUnderName {
public:
    ProgramUnderName(const testing::TempFolder& folder, const std::string& file_name, std::string argv0) {
        const std::string program = folder / file_name;
        fs::copy_file("/bin/sleep", program);
        std::string seconds = "30";
        char* const argv[] = {argv0.data(), seconds.data(), nullptr};
        started_ = posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) == 0;
        // posix_spawn returns in the middle of the exec, before the new command line shows.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (started_ && command_line().empty() && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ProgramUnderName(const ProgramUnderName&) = delete;
    ProgramUnderName& operator=(const ProgramUnderName&) = delete;
    ~ProgramUnderName() { end(); }

    bool started() const { return started_; }
    ProcessId id() const { return static_cast<ProcessId>(pid_); }
    void end() {
        if (!started_) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        started_ = false;
    }

private:
    std::string command_line() const {
        std::ifstream file("/proc/" + std::to_string(pid_) + "/cmdline");
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    pid_t pid_ = 0;
    bool started_ = false;
};

TEST(ProcessesOnLinux, ProgramsUnderWineGoByTheirWindowsName) {
    testing::TempFolder folder;
    const struct {
        const char* loader;
        const char* argv0;
        const char* name;
    } cases[] = {
        {"wine64-preloader", "C:\\Program Files (x86)\\Steam\\steamapps\\common\\rFactor 2\\Bin64\\rFactor2.exe",
         "rFactor2.exe"},
        {"wine-preloader", "C:\\windows\\system32\\winedevice.exe", "winedevice.exe"},
        {"wine64", "Z:/games/R3E/RRRE64.exe", "RRRE64.exe"},
        {"wine", "rFactor2.exe", "rFactor2.exe"},
        // Not a Wine loader: the executable's own name, whatever its command line says.
        {"winecfg-helper", "C:\\fake\\rFactor2.exe", "winecfg-helper"},
        {"native_sim", "C:\\fake\\rFactor2.exe", "native_sim"},
    };
    for (const auto& c : cases) {
        ProgramUnderName program(folder, c.loader, c.argv0);
        ASSERT_TRUE(program.started()) << c.loader;
        EXPECT_EQ(executable_name(program.id()), std::optional<std::string>(c.name)) << c.loader;
    }
}

TEST(ProcessesOnLinux, AnEndedProcessHasNoName) {
    testing::TempFolder folder;
    ProgramUnderName program(folder, "rFactor2.exe", "rFactor2.exe");
    ASSERT_TRUE(program.started());
    EXPECT_EQ(executable_name(program.id()), std::optional<std::string>("rFactor2.exe"));
    program.end();
    EXPECT_FALSE(executable_name(program.id()));
}

}  // namespace
}  // namespace velmorane::platform
