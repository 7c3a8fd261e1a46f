#pragma once
// Assetto Corsa EVO: Competizione's 772-byte datagram, read from the game's physics page
// "Local\acevo_pmf_physics" (800 bytes, the values at Competizione's offsets). The game's earlier
// builds published the page under Competizione's name, "Local\acpmf_physics": that name is read
// only while EVO's own process runs and its new page is absent, as Competizione and Assetto
// Corsa Rally publish under it too.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/games/acc/acc.h"
#include "core/platform/processes.h"

namespace velmorane {

namespace sync {

// The executable names of EVO's process, either of which the game goes by.
const std::vector<std::string>& evo_process_names();

// Whether a process of that executable name is EVO's (letter case aside).
bool names_evo(const std::string& executable_name);

// Where Competizione's page holds each wheel's brake pressure, EVO's holds its brake torque
// (N·m), a quantity the simulator cannot use in that place: the four brakePressure values of the
// datagram are sent as 0.
void drop_brake_pressure(AccDatagram& datagram);

// Competizione's bridge on EVO's page. A cycle without a page opens the new page when it exists,
// else the old one when a process named like EVO runs. While the old page is read, the bridge
// makes sure once a second that the same EVO process still runs and that its new page is still
// absent; otherwise it lets the old page go, and the same cycle takes the new page if there is one.
class EvoBridge : public AccBridge {
public:
    // Tests give pages of their own names.
    explicit EvoBridge(std::string page_name = "Local\\acevo_pmf_physics",
                       std::string old_page_name = "Local\\acpmf_physics");

    // Whether the page held is the one under the old name.
    bool holds_old_page() const { return holds_page() && evo_process_.has_value(); }

protected:
    std::optional<platform::SharedMemory> open_page() override;
    bool keep_page() override;
    void finish(AccDatagram& datagram) override { drop_brake_pressure(datagram); }

private:
    std::string old_page_name_;
    // The EVO process whose page is read under the old name; none while the new page is read.
    std::optional<platform::ProcessId> evo_process_;
    std::chrono::steady_clock::time_point last_check_{};
};

}  // namespace sync

class ACEVO_Func : public sync::SyncAdapter {
public:
    ACEVO_Func();
};

extern const GameUnit acevo_unit;

}  // namespace velmorane
