#pragma once
// rFactor 2: the game's shared-memory plug-in installed and enabled, then the player's car read
// from the plug-in's buffers and forwarded to the simulator as 10 floats, 40 bytes.
//
// The adapter works in two phases, which the state file decides each time the game is chosen:
// until "Configurer" has installed the plug-in it edits like the "udp" games (the file rows,
// "rFactor2.exe" to point at); afterwards it synchronises (the synchronisation rows). It passes
// from one to the other by choosing its game again, which rebuilds the rows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/game_unit.h"
#include "core/games/rfactor2/sim_info.h"
#include "core/platform/udp.h"
#include "core/settings/file_adapter.h"
#include "core/state_file.h"
#include "core/sync/datagram_layout.h"
#include "core/sync/session.h"

namespace velmorane {

namespace sync {

constexpr std::size_t rf2_datagram_size = 40;
// The simulator's port for the datagram, and the port it leaves from.
constexpr std::uint16_t rf2_udp_port = 12617;
using Rf2Datagram = std::array<std::byte, rf2_datagram_size>;

const DatagramLayout& rf2_datagram();

// The pace of a session on the datagram: a cycle waits 0.1 s.
Pace rf2_pace();

// Game phase, pitch, roll, yaw, acceleration along z, x, y, velocity x, y, z: each computed in
// 64-bit precision and rounded to the nearest float.
void build_rf2_datagram(std::uint8_t game_phase, const Rf2VehicleTelemetry& car, Rf2Datagram& out);

// Where a session reads the game and sends from (tests give their own).
struct Rf2Source {
    Rf2Buffers buffers;
    ProcessView processes;
    std::uint16_t local_port = rf2_udp_port;  // the socket's, bound on every local address
};

// Every session opens its own reader of the buffers and its own socket, and holds them until it
// ends. A cycle waits 0.1 s, then sends while the game counts as running.
class Rf2Bridge : public Bridge {
public:
    explicit Rf2Bridge(Rf2Source source = {});
    // The reader, then the socket: a buffer that cannot be mapped, or a port already taken,
    // ends the session before any datagram.
    void open(Worker&) override;
    void close() noexcept override;
    Datagram read() override;
    platform::UdpSocket& socket() override { return *socket_; }

private:
    Rf2Source source_;
    std::optional<SimInfoAPI> reader_;
    std::optional<platform::UdpSocket> socket_;
    Rf2Datagram datagram_{};
};

}  // namespace sync

// The plug-in: its file name in the program folder's "tools", and in the game's "Plugins".
inline const std::string rf2_plugin = "rFactor2SharedMemoryMapPlugin64.dll";
// Ours says so in its version information: the product it names is the program.
inline const std::string rf2_plugin_product = "Configurateur Velmorane";

// Whether the file at `path` is our plug-in, of any version. False when it cannot be read.
bool is_our_plugin(const std::string& path);

class RF2_Func : public FileAdapter {
public:
    using BridgeMaker = std::function<std::shared_ptr<sync::Bridge>()>;
    explicit RF2_Func(BridgeMaker make_bridge = [] { return std::make_shared<sync::Rf2Bridge>(); });

    // The state file, created when missing, decides the phase. Configured: method "sync", the
    // installed plug-in checked (modif_sync), and a stopped session. A state file that cannot
    // serve makes the game unavailable (GameUnavailable, which says what to do).
    void init(Shell& shell) override;
    void sync_mgr(const std::string& ip) override;
    bool sync_interrupted() const override { return session_ && session_->interrupted(); }
    bool sync_running() const override { return session_ && session_->running(); }

    // The configured phase's session; none before.
    sync::Session* session() { return session_.get(); }

protected:
    // Installs the plug-in beside the chosen "rFactor2.exe", enables it in the game's plug-in
    // settings and records it in the state file, then chooses the game again. Writes its own
    // console entries. Succeeds once the plug-in is copied and recorded. A plug-in of that name
    // that is not ours (the published one, which other programs install for buffers that ours
    // leaves out) is kept, said, and used as it is.
    EditOutcome edit(const std::string& exe, const std::string& ip) override;

private:
    // The configured phase's check: the installed plug-in still there, and the stored address
    // into the address field. When the plug-in has gone, records the set-up as not done and
    // chooses the game again: false then, and this adapter serves no more.
    bool modif_sync();
    void reselect();
    bool copy_plugin(const std::string& source, const std::string& folder, const std::string& dll);
    bool enable_plugin(const std::string& settings);

    BridgeMaker make_bridge_;
    std::string display_name_;        // the chooser's entry to choose again
    std::optional<StateFile> state_;  // none when the state file cannot serve
    std::string unavailable_;         // then, the console entry that says why
    std::unique_ptr<sync::Session> session_;
};

extern const GameUnit rfactor2_unit;

}  // namespace velmorane
