#pragma once
// RaceRoom Racing Experience: 58 values of the game's page "Local\$R3E" forwarded as a packed
// 364-byte record to port 17035.

#include <string>

#include "datagrams.h"
#include "sync_adapter.h"

namespace velmorane {

namespace sync {

// Maps the page only while it copies the sample from it, once per cycle.
class R3eBridge : public Bridge {
public:
    explicit R3eBridge(std::string page_name = "Local\\$R3E");
    Datagram read() override;

private:
    std::string page_name_;
    R3eSample sample_{};
    R3eDatagram datagram_{};
};

}  // namespace sync

class R3E_Func : public sync::SyncAdapter {
public:
    R3E_Func();
};

}  // namespace velmorane
