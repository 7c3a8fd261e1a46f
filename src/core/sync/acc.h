#pragma once
// Assetto Corsa Competizione: the game's physics page "Local\acpmf_physics" forwarded as
// 193 floats to port 9996.

#include <optional>
#include <string>

#include "../platform/shared_memory.h"
#include "datagrams.h"
#include "sync_adapter.h"

namespace velmorane {

namespace sync {

// Holds the page mapped from worker start while the game publishes; a cycle without data
// releases it, so that during the waiting pause the bridge holds no mapping of that name and
// a game starting then creates the page itself. The next cycle maps it again.
class AccBridge : public Bridge {
public:
    explicit AccBridge(std::string page_name = "Local\\acpmf_physics");
    void open(Worker&) override;
    void close() noexcept override;
    Datagram read() override;

    bool holds_page() const { return page_.has_value(); }

private:
    void release_source() override;
    void map_page();

    std::string page_name_;
    std::optional<platform::SharedMemory> page_;
    AccPage sample_{};
    AccDatagram datagram_{};
};

}  // namespace sync

class ACC_Func : public sync::SyncAdapter {
public:
    ACC_Func();
};

}  // namespace velmorane
