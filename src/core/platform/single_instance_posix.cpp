#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "core/platform/failure.h"
#include "core/platform/single_instance.h"

namespace velmorane::platform {

namespace {

// Answered by the holder once it has taken a command line.
constexpr char taken = 'k';
// A command line is small; more is not ours.
constexpr std::size_t max_message = 64 * 1024;
constexpr int answer_wait_ms = 5000;

// The socket's address in the abstract namespace: no file to leave behind, gone with its holder;
// the user's id in it keeps users apart.
sockaddr_un address_of(const std::string& name, socklen_t& length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = name + "-" + std::to_string(getuid());
    const std::size_t size = std::min(path.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, path.data(), size);  // sun_path[0] stays NUL: abstract
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
    return address;
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool wait_readable(int fd, int timeout_ms) {
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, timeout_ms) > 0;
}

}  // namespace

struct InstanceChannel::Impl {
    int listener = -1;
    int wake[2] = {-1, -1};  // written to by the channel's destructor
    Receive receive;
    std::thread thread;

    ~Impl() {
        for (const int fd : {listener, wake[0], wake[1]})
            if (fd >= 0) ::close(fd);
    }

    void serve() {
        for (;;) {
            pollfd ready[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (::poll(ready, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (ready[1].revents) return;
            const Descriptor client(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
            if (client.get() < 0) continue;
            std::string message;
            char buffer[4096];
            while (message.size() <= max_message && wait_readable(client.get(), answer_wait_ms)) {
                const ssize_t got = ::read(client.get(), buffer, sizeof buffer);
                if (got <= 0) break;
                message.append(buffer, static_cast<std::size_t>(got));
            }
            if (message.size() > max_message) continue;
            receive(split_arguments(message));
            [[maybe_unused]] const ssize_t sent = ::send(client.get(), &taken, 1, MSG_NOSIGNAL);
        }
    }
};

InstanceChannel::InstanceChannel(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

InstanceChannel::~InstanceChannel() {
    [[maybe_unused]] const ssize_t written = ::write(impl_->wake[1], &taken, 1);
    impl_->thread.join();
}

std::unique_ptr<InstanceChannel> InstanceChannel::take(const std::string& name, Receive receive) {
    auto impl = std::make_unique<Impl>();
    impl->listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (impl->listener < 0) detail::fail("instance channel socket");
    socklen_t length = 0;
    const sockaddr_un address = address_of(name, length);
    if (::bind(impl->listener, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        if (errno == EADDRINUSE) return nullptr;
        detail::fail("instance channel bind");
    }
    if (::listen(impl->listener, 4) != 0) detail::fail("instance channel listen");
    if (::pipe2(impl->wake, O_CLOEXEC) != 0) detail::fail("instance channel pipe");
    impl->receive = std::move(receive);
    impl->thread = std::thread([raw = impl.get()] { raw->serve(); });
    return std::unique_ptr<InstanceChannel>(new InstanceChannel(std::move(impl)));
}

bool hand_over(const std::string& name, const std::vector<std::string>& arguments) {
    const Descriptor client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (client.get() < 0) return false;
    socklen_t length = 0;
    const sockaddr_un address = address_of(name, length);
    if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) return false;
    const std::string message = join_arguments(arguments);
    std::size_t done = 0;
    while (done < message.size()) {
        const ssize_t sent = ::send(client.get(), message.data() + done, message.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        done += static_cast<std::size_t>(sent);
    }
    ::shutdown(client.get(), SHUT_WR);
    char answer = 0;
    return wait_readable(client.get(), answer_wait_ms) && ::read(client.get(), &answer, 1) == 1 && answer == taken;
}

}  // namespace velmorane::platform
