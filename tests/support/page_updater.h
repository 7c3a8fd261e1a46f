#pragma once
// A stand-in game's writing: calls `update` with a counter (1, 2, 3, ...) every 3 ms on a
// thread of its own, as a running game rewrites its page, until stopped.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace velmorane::testing {

class PageUpdater {
public:
    PageUpdater() = default;
    PageUpdater(const PageUpdater&) = delete;
    PageUpdater& operator=(const PageUpdater&) = delete;
    ~PageUpdater() { stop(); }

    void run(std::function<void(std::int32_t)> update) {
        thread_ = std::thread([this, update = std::move(update)] {
            for (std::int32_t n = 1; !stop_; ++n) {
                update(n);
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });
    }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace velmorane::testing
