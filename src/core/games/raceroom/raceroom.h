#pragma once
// RaceRoom Racing Experience: 58 values of the game's page "Local\$R3E" forwarded as a packed
// 364-byte record to the simulator.

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/game_unit.h"
#include "core/platform/shared_memory.h"
#include "core/sync/datagram_layout.h"
#include "core/sync/sync_adapter.h"

namespace velmorane {

namespace sync {

// The game's page as published ("Local\$R3E"): 2.x pages, and the current 3.x pages. Every field
// the record takes lies in the first bytes of the page, whatever its version: the sample.
constexpr std::size_t r3e_page_size = 40960;
constexpr std::size_t r3e_page_size_3x = 43996;
constexpr std::size_t r3e_sample_size = 1532;
constexpr std::size_t r3e_datagram_size = 364;
using R3eSample = std::array<std::byte, r3e_sample_size>;
using R3eDatagram = std::array<std::byte, r3e_datagram_size>;

// The groups of the page's fields that moved together from one version of the page to the next:
// the version fields, the game flags, the player block, the vehicle's speed, engine, gear, mass
// and fuel, and its engine temperatures, pressures and raw inputs.
enum class R3eGroup : std::uint8_t { version, flags, player, vehicle, engine };

// Where one version of the page keeps the fields the record takes: each group's shift from its
// place in a 2.x page.
struct R3eLayout {
    const char* name;
    std::uint16_t shift[5];
};

// The layout of the page a sample comes from, by the version it declares: any 2.x; 3.1, 3.2,
// 3.3; 3.4 and 3.5, and later 3.x whose drivers' records keep the place and size of 3.5's.
// Nullptr for any other version.
const R3eLayout* r3e_layout(const R3eSample& sample);

// Where `field` (a record field's name) lies in a page of that layout.
std::size_t r3e_page_offset(const R3eLayout& layout, std::string_view field);

// The 58 page values in datagram order: int32 page values keep their bits in the record's
// uint32 fields, SteerLockDegrees becomes a float, everything else keeps type and bits.
void build_r3e_datagram(const R3eSample& page, const R3eLayout& layout, R3eDatagram& out);

const DatagramLayout& r3e_datagram();

// Holds the game's page open while the game publishes, and releases it in a cycle without data.
// A page of a version this program cannot read gives no datagram; the session says so once.
class R3eBridge : public Bridge {
public:
    explicit R3eBridge(std::string page_name = "Local\\$R3E");
    void open(Worker& worker) override;
    void close() noexcept override;
    Datagram read() override;
    void waiting_cycle(Worker& worker) override;

    bool holds_page() const { return page_.has_value(); }

private:
    void release_source() override;

    std::string page_name_;
    std::optional<platform::SharedMemory> page_;
    std::chrono::steady_clock::time_point reopen_at_;
    std::string unsupported_;  // the version of the page read last, when it cannot be read
    bool told_unsupported_ = false;
    R3eSample sample_{};
    R3eDatagram datagram_{};
};

}  // namespace sync

class R3E_Func : public sync::SyncAdapter {
public:
    R3E_Func();
};

extern const GameUnit raceroom_unit;

}  // namespace velmorane
