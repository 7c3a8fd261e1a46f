/*
 * Starts a helper program from the program folder with CreateProcessW and ends it with the object.
 * The constructor polls until the process is reported under its file name, and terminates it if
 * that takes over ten seconds, after which started() is false. The process and thread handles
 * belong to Impl while running is true, and end() closes them.
 */
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/platform/system.h"
#include "core/platform/wide_text.h"
#include "support/stand_in_process.h"

namespace velmorane::testing {

struct StandInProcess::Impl {
    PROCESS_INFORMATION process{};
    bool running = false;
};

StandInProcess::StandInProcess(const std::string& program_file, const std::vector<std::string>& arguments)
    : impl_(std::make_unique<Impl>()) {
    const std::string file_name = std::filesystem::u8path(program_file).filename().u8string();
    const std::wstring program = platform::detail::widen(platform::program_folder() + "\\" + program_file);
    // The quotes keep a path or an argument with spaces in one piece: the argument a b is passed
    // as "a b".
    std::wstring command_line = L"\"" + program + L"\"";
    for (const auto& argument : arguments) command_line += L" \"" + platform::detail::widen(argument) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
    impl_->running = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                    nullptr, nullptr, &startup, &impl_->process) != 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (impl_->running && platform::executable_name(id()) != std::optional<std::string>(file_name)) {
        if (std::chrono::steady_clock::now() > give_up) {
            end();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

StandInProcess::~StandInProcess() { end(); }

bool StandInProcess::started() const { return impl_->running; }

platform::ProcessId StandInProcess::id() const { return impl_->process.dwProcessId; }

void StandInProcess::end() {
    // Keeps a second call from using handles that are already closed.
    if (!impl_->running) return;
    TerminateProcess(impl_->process.hProcess, 1);
    // TerminateProcess only starts the termination, so the wait makes sure the process is gone
    // before end() returns.
    WaitForSingleObject(impl_->process.hProcess, INFINITE);
    CloseHandle(impl_->process.hThread);
    CloseHandle(impl_->process.hProcess);
    impl_->running = false;
}

}  // namespace velmorane::testing
