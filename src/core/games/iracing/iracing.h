#pragma once
// iRacing: 16 variables of the game's telemetry map forwarded to the simulator as 16 floats,
// 64 bytes.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "core/game_unit.h"
#include "core/games/iracing/telemetry_map.h"
#include "core/sync/datagram_layout.h"
#include "core/sync/sync_adapter.h"

namespace velmorane {

namespace sync {

constexpr std::size_t ir_datagram_size = 64;
using IrDatagram = std::array<std::byte, ir_datagram_size>;

const DatagramLayout& iracing_datagram();

// The 17 variables every cycle reads, in order: the datagram's 16, and after "RollRate" its
// samples within the game's tick, "RollRate_ST", which is not sent but must be there too.
const std::vector<std::string>& ir_reads();

// Reads the game's variables through the telemetry map client, which lives as long as the
// adapter. A cycle waits when the client is not attached, or when one of the 17 variables has no
// value; it then attaches the client afresh.
class IrBridge : public Bridge {
public:
    explicit IrBridge(std::string map_name = "Local\\IRSDKMemMapFileName");
    void open(Worker& worker) override;
    void close() noexcept override;
    Datagram read() override;
    // The pause, the diagnostic of what failed, the yellow lamp and the waiting line, then the
    // client detached and attached again.
    void waiting_cycle(Worker& worker) override;

    irsdk::TelemetryMapClient& client() { return client_; }

private:
    irsdk::TelemetryMapClient client_;
    std::size_t unsent_;          // the read of "RollRate_ST"
    bool client_failed_ = false;  // in the last cycle without data; else a variable had no value
    IrDatagram datagram_{};
};

}  // namespace sync

class IR_Func : public sync::SyncAdapter {
public:
    IR_Func();
};

extern const GameUnit iracing_unit;

}  // namespace velmorane
