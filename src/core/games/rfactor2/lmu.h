#pragma once
// Le Mans Ultimate: the game's own page "LMU_Data" (since its version 1.2, when "Enable Plugins"
// is on in its Gameplay settings), whose per-car telemetry records are rFactor 2's, byte for
// byte. The player's record goes to the simulator as rFactor 2's 40-byte datagram, to the same
// port at the same pace.
//
// The page has no update counters. On Windows the game guards it with a lock of its own, which
// the bridge takes for the few bytes it copies, and signals its updates by named events. Where
// there is neither (Linux, where a bridge program copies the page out of Wine or Proton to
// /dev/shm/LMU_Data), the bridge copies twice and keeps a copy only when both are equal. Either
// way a record counts as new only when the car's clock, mElapsedTime, has changed since the last
// one sent.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/game_unit.h"
#include "core/games/rfactor2/buffers.h"
#include "core/games/rfactor2/rfactor2.h"
#include "core/games/rfactor2/sim_info.h"
#include "core/platform/named_event.h"
#include "core/platform/shared_memory.h"
#include "core/sync/session.h"
#include "core/sync/sync_adapter.h"

namespace velmorane {

namespace sync {

// "LMU_Data" as the game lays it out (its SharedMemoryLayout: byte offsets, little-endian, the
// per-car records 4-byte packed, the rest with the compiler's default packing).
namespace lmu {
constexpr std::size_t data_size = 324824;        // as the game maps it, padding included
constexpr std::size_t least_data_size = 324820;  // the end of the last car's record
constexpr std::size_t game_version = 64;         // generic.gameVersion (int32): 0 while the game is not running
constexpr std::size_t scoring_info = 1632;       // scoring.scoringInfo: rFactor 2's ScoringInfoV01
constexpr std::size_t info_vehicle_count = scoring_info + rf2::info_vehicle_count;  // mNumVehicles (int32)
constexpr std::size_t game_phase = scoring_info + rf2::info_game_phase;             // mGamePhase (uint8)
constexpr std::size_t scoring_vehicles = scoring_info + rf2::scoring_vehicles;      // vehScoringInfo[104]
constexpr std::size_t vehicle_slots = 104;
constexpr std::size_t active_vehicles = 128464;     // telemetry.activeVehicles (uint8)
constexpr std::size_t player_vehicle_idx = 128465;  // telemetry.playerVehicleIdx (uint8)
constexpr std::size_t player_has_vehicle = 128466;  // telemetry.playerHasVehicle (bool)
constexpr std::size_t telemetry_vehicles = 128468;  // telemetry.telemInfo[104]: rFactor 2's TelemInfoV01
static_assert(telemetry_vehicles + vehicle_slots * rf2::vehicle_telemetry_size == least_data_size);
static_assert(scoring_vehicles + vehicle_slots * rf2::vehicle_scoring_size <= active_vehicles);
static_assert(game_phase == 1740 && scoring_vehicles == 2192);
}  // namespace lmu

// The names of the game's objects (tests give others).
struct LmuNames {
    std::string data = "LMU_Data";
    std::string data_event = "LMU_Data_Event";           // the update signal of the game's first builds
    std::string hold_event = "LMU_Data_HoldEvent";       // then this pair, in this order
    std::string ready_event = "LMU_Data_DataEvent";      //
    std::string lock_data = "LMU_SharedMemoryLockData";  // the lock's state: waiters (int32), busy (int32)
    std::string lock_event = "LMU_SharedMemoryLockEvent";
};

// The game's lock on its page, taken as the game's own readers take it: `busy` set from 0 to 1,
// first by spinning a while, then by waiting on the lock's event, counted among the `waiters`,
// trying again after each wake-up. Released by clearing `busy` and waking a waiter if any.
class LmuLock {
public:
    // The lock's state and event, opened, or created as the game creates them when it has not
    // yet. None where named events are absent (outside Windows).
    static std::optional<LmuLock> open(const LmuNames& names);

    // Takes the lock within `timeout`; false when another holds it all that while.
    bool acquire(std::chrono::milliseconds timeout);
    void release();

private:
    LmuLock(platform::SharedMemory state, platform::NamedEvent wake)
        : state_(std::move(state)), wake_(std::move(wake)) {}
    std::int32_t* waiters();
    std::int32_t* busy();

    platform::SharedMemory state_;
    platform::NamedEvent wake_;
};

// What the bridge copies of the page in one cycle: the game phase and the player's record up to
// the end of its orientation.
struct LmuSample {
    std::uint8_t game_phase = 0;
    std::array<std::byte, rf2::motion_end> record{};
    bool operator==(const LmuSample& other) const { return game_phase == other.game_phase && record == other.record; }
};

// The player's car from a copy of the page's header bytes: `telemetry_ids` gives the mID of each
// active record, `player_id` the mID of the scoring entry flagged as the player's, if any. The
// game's index (playerVehicleIdx), unless the flagged entry names another active car, which is
// then the player's. None when the game says it has no player's car, or the index is not among
// the active records.
std::optional<std::size_t> lmu_player_record(bool has_vehicle, std::size_t index,
                                             const std::vector<std::int32_t>& telemetry_ids,
                                             std::optional<std::int32_t> player_id);

// Where a session reads the game and sends from (tests give their own).
struct LmuSource {
    LmuNames names;
    ProcessView processes;
    std::uint16_t local_port = rf2_udp_port;
};

// Every session opens its own socket, and the page once the game has made it; a cycle waits
// 0.1 s, waits a little for the game's update signal, then sends the player's car.
//
// The page is held from the first cycle that finds it whole (its least size, a game version) and
// released, along with the lock and events, as soon as it is not: the game has quit, or its
// process has ended (it is looked up once a second when the bridge has found it). A cycle with
// a new record sends it; one without (the car's clock still, the lock not taken in time, the
// copies unequal) sends the last datagram again, as rFactor 2's bridge sends unchanged buffers.
// No player's car, or nothing sent yet from this page: no datagram, the session waits.
class LmuBridge : public Bridge {
public:
    explicit LmuBridge(LmuSource source = {});
    void open(Worker&) override;
    void close() noexcept override;
    Datagram read() override;
    // The waiting yellow lamp and line; while the page is absent, the advice to switch the
    // game's plug-ins on, once per wait.
    void waiting_cycle(Worker& worker) override;
    platform::UdpSocket& socket() override { return *socket_; }

    bool holds_page() const { return page_.has_value(); }
    // Whether the game's lock guards the copies (false: copied twice).
    bool locks() const { return lock_.has_value(); }

private:
    void release_page();
    bool open_page();
    bool game_ended();
    void wait_for_update();
    // One copy of the page's bytes the bridge needs; none without a player's car.
    std::optional<LmuSample> copy();
    // A whole copy: under the lock, or two equal copies. None without one.
    std::optional<LmuSample> take_sample(bool& has_player);

    LmuSource source_;
    std::optional<platform::SharedMemory> page_;
    std::optional<LmuLock> lock_;
    std::optional<platform::NamedEvent> hold_event_, ready_event_, data_event_;
    std::optional<platform::ProcessId> game_;
    std::chrono::steady_clock::time_point last_check_{};
    std::optional<platform::UdpSocket> socket_;
    std::optional<double> last_elapsed_;  // the car's clock in the last record sent
    bool sent_from_page_ = false;         // a datagram built from the page held
    bool page_found_ = false;             // the page existed at the last try
    bool advised_ = false;                // the plug-in advice written in this wait
    Rf2Datagram datagram_{};
};

// The line that tells the user how to make the game publish its page.
extern const std::string lmu_plugins_advice;

// Whether a process of that executable name is the game's (letter case aside).
bool names_lmu(const std::string& executable_name);

}  // namespace sync

class LMU_Func : public sync::SyncAdapter {
public:
    LMU_Func();
};

extern const GameUnit lmu_unit;

}  // namespace velmorane
