#include <windows.h>

#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/platform/wide_text.h"
#include "support/program_process.h"

namespace velmorane::testing {

namespace {

// `argument` as the C runtime's command line parser gives it back: quoted when it holds blanks
// or quotes (or is empty), a quote inside escaped with a backslash, and the backslashes before a
// quote (the closing one included) doubled.
std::wstring quoted_argument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring out = L"\"";
    for (auto it = argument.begin();; ++it) {
        std::size_t backslashes = 0;
        for (; it != argument.end() && *it == L'\\'; ++it) ++backslashes;
        if (it == argument.end()) {
            out.append(2 * backslashes, L'\\');
            break;
        }
        if (*it == L'"') {
            out.append(2 * backslashes + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        out.push_back(*it);
    }
    return out + L"\"";
}

// One of the program's output streams: the test's end of its pipe, read to the end by a thread.
class Stream {
public:
    // Makes the pipe; `child_end` is the inheritable end the program writes to.
    explicit Stream(HANDLE& child_end) {
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        if (!CreatePipe(&read_end_, &child_end, &inherited, 0)) throw std::runtime_error("CreatePipe failed");
        SetHandleInformation(read_end_, HANDLE_FLAG_INHERIT, 0);
    }
    ~Stream() {
        if (reader_.joinable()) reader_.join();
        CloseHandle(read_end_);
    }
    void start_reading() {
        reader_ = std::thread([this] {
            char buffer[4096];
            DWORD got = 0;
            while (ReadFile(read_end_, buffer, sizeof buffer, &got, nullptr) && got > 0) {
                std::lock_guard<std::mutex> lock(mutex_);
                text_.append(buffer, got);
            }
            std::lock_guard<std::mutex> lock(mutex_);
            ended_ = true;
        });
    }
    // Once the program and everything that shares its end have closed it.
    void finish() {
        if (reader_.joinable()) reader_.join();
    }
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        std::size_t from = 0;
        for (std::size_t end; (end = text_.find('\n', from)) != std::string::npos; from = end + 1) {
            std::string line = text_.substr(from, end - from);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            out.push_back(std::move(line));
        }
        if (ended_ && from < text_.size()) out.push_back(text_.substr(from));
        return out;
    }

private:
    HANDLE read_end_ = nullptr;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::string text_;
    bool ended_ = false;
};

}  // namespace

struct ProgramProcess::Impl {
    HANDLE out_child = nullptr, err_child = nullptr;
    Stream out{out_child}, err{err_child};
    PROCESS_INFORMATION process{};
    std::optional<int> exit_code;

    void finish_streams() {
        out.finish();
        err.finish();
    }
};

ProgramProcess::ProgramProcess(const std::vector<std::string>& argv) : impl_(std::make_unique<Impl>()) {
    if (argv.empty()) throw std::invalid_argument("no program to start");
    const std::wstring program = platform::detail::widen(argv[0]);
    std::wstring command_line = L"\"" + program + L"\"";
    for (std::size_t i = 1; i < argv.size(); ++i)
        command_line += L" " + quoted_argument(platform::detail::widen(argv[i]));

    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE nothing =
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = impl_->out_child;
    startup.hStdError = impl_->err_child;
    // A console of its own, without a window: the one its Ctrl+C comes from (request_end). The
    // pipes' ends are inherited with every other inheritable handle: the tests start programs
    // from one thread at a time.
    const BOOL started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        nullptr, nullptr, &startup, &impl_->process);
    const DWORD error = GetLastError();
    // The program holds its own copies: once it ends, the test's reads end.
    CloseHandle(impl_->out_child);
    CloseHandle(impl_->err_child);
    if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
    if (!started) throw std::runtime_error("could not start " + argv[0] + " (error " + std::to_string(error) + ")");
    CloseHandle(impl_->process.hThread);
    impl_->out.start_reading();
    impl_->err.start_reading();
}

ProgramProcess::~ProgramProcess() {
    if (!impl_->exit_code) {
        TerminateProcess(impl_->process.hProcess, 1);
        WaitForSingleObject(impl_->process.hProcess, INFINITE);
    }
    impl_->finish_streams();
    CloseHandle(impl_->process.hProcess);
}

std::uint32_t ProgramProcess::id() const { return impl_->process.dwProcessId; }

std::optional<int> ProgramProcess::wait(std::chrono::milliseconds timeout) {
    if (impl_->exit_code) return impl_->exit_code;
    if (WaitForSingleObject(impl_->process.hProcess, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    if (!GetExitCodeProcess(impl_->process.hProcess, &code)) return std::nullopt;
    impl_->finish_streams();
    impl_->exit_code = static_cast<int>(code);
    return impl_->exit_code;
}

namespace {
// The test joins the program's console to give it Ctrl+C, and gets it too: a handler (not the
// "ignore Ctrl+C" flag, which the programs started afterwards would inherit) lets it pass.
BOOL WINAPI let_ctrl_c_pass(DWORD event) { return event == CTRL_C_EVENT; }
}  // namespace

bool ProgramProcess::request_end() {
    static const bool passing = SetConsoleCtrlHandler(let_ctrl_c_pass, TRUE) != 0;
    if (!passing) return false;
    // Ctrl+C to every process of the program's console, as the user's key gives it. A process is
    // on one console at a time: the test's own, if any, is left meanwhile and joined again.
    const DWORD kinds[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE standard[3];
    for (int i = 0; i < 3; ++i) standard[i] = GetStdHandle(kinds[i]);
    const bool had_console = GetConsoleWindow() != nullptr;
    FreeConsole();
    bool sent = false;
    if (AttachConsole(impl_->process.dwProcessId)) {
        sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
        FreeConsole();
    }
    if (had_console) AttachConsole(ATTACH_PARENT_PROCESS);
    for (int i = 0; i < 3; ++i) SetStdHandle(kinds[i], standard[i]);
    return sent;
}

std::vector<std::string> ProgramProcess::out_lines() const { return impl_->out.lines(); }
std::vector<std::string> ProgramProcess::err_lines() const { return impl_->err.lines(); }

}  // namespace velmorane::testing
