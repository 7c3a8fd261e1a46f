#pragma once
// Helpers for the synchronisation tests.

#include <chrono>
#include <deque>
#include <functional>
#include <thread>

#include "core/fake_host.h"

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

}  // namespace velmorane::testing
