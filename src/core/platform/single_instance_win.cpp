#include <windows.h>

#include <atomic>
#include <thread>

#include "core/platform/failure.h"
#include "core/platform/single_instance.h"
#include "core/platform/system.h"
#include "core/platform/wide_text.h"

namespace velmorane::platform {

namespace {

constexpr char taken = 'k';
constexpr DWORD max_message = 64 * 1024;
constexpr DWORD answer_wait_ms = 5000;

// The pipe of this user's session: "\\.\pipe\NAME-USER", local clients only.
std::wstring pipe_name(const std::string& name) { return L"\\\\.\\pipe\\" + detail::widen(name + "-" + user_name()); }

class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

private:
    HANDLE handle_;
};

// A client end of the pipe, waiting a while when the holder is busy with another.
HANDLE open_client(const std::wstring& pipe) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const HANDLE client =
            CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (client != INVALID_HANDLE_VALUE) return client;
        if (GetLastError() != ERROR_PIPE_BUSY || !WaitNamedPipeW(pipe.c_str(), answer_wait_ms)) break;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

struct InstanceChannel::Impl {
    std::wstring pipe;
    HANDLE server = INVALID_HANDLE_VALUE;
    Receive receive;
    std::atomic<bool> stopping{false};
    std::thread thread;

    ~Impl() {
        if (server != INVALID_HANDLE_VALUE) CloseHandle(server);
    }

    void serve() {
        std::string buffer(max_message, '\0');
        while (!stopping) {
            const bool connected = ConnectNamedPipe(server, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
            if (stopping) return;
            if (connected) {
                std::string message;
                DWORD got = 0;
                for (;;) {
                    const BOOL read = ReadFile(server, buffer.data(), max_message, &got, nullptr);
                    message.append(buffer.data(), got);
                    if (read || GetLastError() != ERROR_MORE_DATA || message.size() > max_message) break;
                }
                if (message.size() <= max_message) {
                    receive(split_arguments(message));
                    DWORD written = 0;
                    WriteFile(server, &taken, 1, &written, nullptr);
                    FlushFileBuffers(server);
                }
            }
            DisconnectNamedPipe(server);
        }
    }
};

InstanceChannel::InstanceChannel(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

InstanceChannel::~InstanceChannel() {
    impl_->stopping = true;
    // The thread waits for a client: one that says nothing wakes it.
    const Handle waking(open_client(impl_->pipe));
    impl_->thread.join();
}

std::unique_ptr<InstanceChannel> InstanceChannel::take(const std::string& name, Receive receive) {
    auto impl = std::make_unique<Impl>();
    impl->pipe = pipe_name(name);
    impl->server = CreateNamedPipeW(impl->pipe.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                    PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                    1, 4096, max_message, 0, nullptr);
    if (impl->server == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_PIPE_BUSY) return nullptr;  // held
        detail::fail("instance channel pipe");
    }
    impl->receive = std::move(receive);
    impl->thread = std::thread([raw = impl.get()] { raw->serve(); });
    return std::unique_ptr<InstanceChannel>(new InstanceChannel(std::move(impl)));
}

bool hand_over(const std::string& name, const std::vector<std::string>& arguments) {
    const Handle client(open_client(pipe_name(name)));
    if (!client.valid()) return false;
    DWORD mode = PIPE_READMODE_MESSAGE;
    if (!SetNamedPipeHandleState(client.get(), &mode, nullptr, nullptr)) return false;
    // An empty message still counts: the holder's read returns.
    const std::string message = join_arguments(arguments);
    DWORD written = 0;
    if (!WriteFile(client.get(), message.data(), static_cast<DWORD>(message.size()), &written, nullptr) ||
        written != message.size())
        return false;
    char answer = 0;
    DWORD got = 0;
    return ReadFile(client.get(), &answer, 1, &got, nullptr) && got == 1 && answer == taken;
}

}  // namespace velmorane::platform
