#pragma once
// Assetto Corsa Competizione: the game's physics page "Local\acpmf_physics" forwarded to the
// simulator as 193 floats, 772 bytes. Its family (Assetto Corsa EVO, evo.h; Assetto Corsa Rally,
// rally.h) publishes the same values at the same offsets and shares the bridge, the datagram and
// the texts written here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/game_unit.h"
#include "core/platform/shared_memory.h"
#include "core/sync/datagram_layout.h"
#include "core/sync/sync_adapter.h"

namespace velmorane {

namespace sync {

// The physics page: 193 values of 4 bytes (int32 or float32), in page order.
constexpr std::size_t acc_page_size = 772;
constexpr std::size_t acc_datagram_size = 772;
using AccPage = std::array<std::byte, acc_page_size>;
using AccDatagram = std::array<std::byte, acc_datagram_size>;

const std::vector<Field>& acc_page_fields();
const DatagramLayout& acc_datagram();

// The page's packetId; 0 means the game publishes nothing.
std::int32_t acc_packet_id(const AccPage& page);

// Every page value as a float, in the ascending ASCII order of the field names; int32 values
// converted to float, the four wheel values of 13 groups scaled by `scale_wheel_value`, the
// other floats bit for bit.
void build_acc_datagram(const AccPage& page, AccDatagram& out);

// A wheel value divided by 360, negative results raised to 0.
float scale_wheel_value(float value);

// The port of the family's datagram.
constexpr std::uint16_t acc_udp_port = 9996;

// The session's texts of a game of the family: Competizione's, with the game's name
// ("Assetto Corsa EVO") and its short tag in the diagnostics ("acevo").
SessionTexts acc_family_texts(const std::string& game_name, const std::string& tag);

// Holds the game's page open from the first cycle that finds it; a cycle without data releases
// it, so that during the waiting pause the bridge holds nothing of that name. Once the game has
// published, the page stays open as long as it holds data: a game that quits leaves its last
// sample, which keeps being sent.
//
// A page shorter than `least_page_size` is taken for one the game has not published yet.
// Competizione's is 772 bytes at least; Assetto Corsa publishes the same values under the same
// name but fewer of them (580 or 712 bytes, by its version): a page at least `least_page_size`
// long but shorter than 772 bytes is read as far as it goes, the values past its end taken as 0.
class AccBridge : public Bridge {
public:
    explicit AccBridge(std::string page_name = "Local\\acpmf_physics", std::size_t least_page_size = acc_page_size,
                       SessionTexts texts = acc_family_texts("Assetto Corsa Competizione", "acc"));
    void close() noexcept override;
    Datagram read() override;

    bool holds_page() const { return page_.has_value(); }

protected:
    const std::string& page_name() const { return page_name_; }
    void release_source() override;
    // The game's page, when the game publishes one: by default `page_name`, never created here.
    virtual std::optional<platform::SharedMemory> open_page();
    // Asked at every cycle while a page is held: false lets it go, and the same cycle opens the
    // page afresh.
    virtual bool keep_page() { return true; }
    // The datagram once built from the page, for a game whose values differ from Competizione's.
    virtual void finish(AccDatagram&) {}

private:
    std::string page_name_;
    std::size_t least_page_size_;
    std::optional<platform::SharedMemory> page_;
    AccPage sample_{};
    AccDatagram datagram_{};
};

}  // namespace sync

// The adapter's description for a game of the family: Competizione's greeting with the game's
// name, and the game's bridge.
sync::SyncAdapter::Description acc_family_adapter(const std::string& game_name, const std::string& tag,
                                                  std::function<std::shared_ptr<sync::Bridge>()> make_bridge);

class ACC_Func : public sync::SyncAdapter {
public:
    ACC_Func();
};

extern const GameUnit acc_unit;

}  // namespace velmorane
