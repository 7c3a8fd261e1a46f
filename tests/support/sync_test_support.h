#pragma once
// Helpers for the synchronisation tests.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/shared_memory.h"
#include "core/platform/udp.h"
#include "support/fake_host.h"
#include "support/unique_name.h"

namespace velmorane::testing {

// Polls `condition` until it holds or `timeout` passes; returns whether it held.
inline bool wait_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A window whose GUI thread is the test: tasks handed over by other threads wait in a queue
// until the test runs them.
class QueuedHost : public FakeHost {
public:
    void post(std::function<void()> task) override {
        std::lock_guard<std::mutex> lock(queue_mutex);
        queue.push_back(std::move(task));
    }
    std::size_t pending() {
        std::lock_guard<std::mutex> lock(queue_mutex);
        return queue.size();
    }
    void run_pending() {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard<std::mutex> lock(queue_mutex);
            tasks.swap(queue);
        }
        for (auto& t : tasks) t();
    }

private:
    std::mutex queue_mutex;
    std::deque<std::function<void()>> queue;
};

// The game's side of a page, under a name of the test's own, removed afterwards.
class GamePage {
public:
    explicit GamePage(std::size_t size)
        : name(unique_name("Local\\velmorane_test_page")),
          memory_(platform::SharedMemory::open(name, size, platform::SharedMemory::Access::read_write)) {}
    ~GamePage() { platform::SharedMemory::remove(name); }
    std::byte* at(std::size_t offset) { return memory_.data() + offset; }

    const std::string name;

private:
    platform::SharedMemory memory_;
};

// How many console entries of the host are `line`.
inline std::size_t count(FakeHost& h, const std::string& line) {
    const auto lines = h.snapshot_lines();
    return std::size_t(std::count(lines.begin(), lines.end(), line));
}

// Up to `wanted` datagrams, each within 5 s of the one before.
inline std::vector<std::string> receive(platform::UdpReceiver& receiver, std::size_t wanted) {
    std::vector<std::string> out;
    while (out.size() < wanted) {
        auto d = receiver.receive(std::chrono::seconds(5));
        if (!d) break;
        out.push_back(std::move(d->bytes));
    }
    return out;
}

// The datagrams that arrive within `duration`.
inline std::vector<std::string> receive_for(platform::UdpReceiver& receiver, std::chrono::milliseconds duration) {
    std::vector<std::string> out;
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end)
        if (auto d = receiver.receive(std::chrono::milliseconds(20))) out.push_back(std::move(d->bytes));
    return out;
}

inline const std::byte* bytes(const std::string& datagram) {
    return reinterpret_cast<const std::byte*>(datagram.data());
}

inline std::array<std::uint8_t, 4> bytes_at(const std::byte* p) {
    return {std::uint8_t(p[0]), std::uint8_t(p[1]), std::uint8_t(p[2]), std::uint8_t(p[3])};
}

}  // namespace velmorane::testing
