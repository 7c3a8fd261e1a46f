#pragma once
// The games that send only what the simulator cannot read (F1 22 to F1 25, EA SPORTS WRC): set up
// once to send to this program on this PC, then synchronised. The session's bridge receives the
// game's datagrams on 127.0.0.1 at a local port of the game's and sends the simulator, for each,
// the datagram of the older game it understands, at the pace the game sends.
//
// The adapter works in two phases, read from the game's own file each time the game is chosen:
// while the file does not send to this program, "Configurer" (the file rows) sets it to; once it
// does, "Synchroniser" (the synchronisation rows). It passes from one to the other by choosing its
// game again, which rebuilds the rows.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/game_unit.h"
#include "core/link_check.h"
#include "core/platform/processes.h"
#include "core/platform/udp.h"
#include "core/settings/file_adapter.h"
#include "core/sync/session.h"

namespace velmorane {

namespace sync {

// Where a bridge receives the game (tests give their own address).
struct RelayEnd {
    std::string ip = "127.0.0.1";
    std::uint16_t port = 0;
};

// How long nothing may come before the lamp turns yellow, and how long another program's
// datagrams are left aside after the last one of the game followed.
constexpr std::chrono::milliseconds relay_silence{1000};

// A session's bridge: the game's datagrams received, each translated, the translation sent. A
// datagram it does not know is not sent, and one console line says so for each run of them.
// While one program sends, another's datagrams to the same port are left aside (one console line
// for each program followed).
class RelayBridge : public Bridge {
public:
    // `game` names the game in the console; `advice` follows the line on unknown datagrams.
    RelayBridge(std::uint16_t simulator_port, const std::string& game, RelayEnd end, std::string advice);
    // The receiver bound: a port already taken ends the session.
    void open(Worker& worker) override;
    void close() noexcept override;
    // The next translation; empty once nothing has been translated for relay_silence, or when
    // the session stops.
    Datagram read() override;

    // The local port the bridge receives on, once open.
    std::uint16_t local_port() const { return receiver_ ? receiver_->port() : 0; }

protected:
    struct Translation {
        Datagram datagram;                     // empty: nothing to send for it
        const std::string* unknown = nullptr;  // what it is, when not a datagram the bridge knows
    };
    virtual Translation translate(const std::byte* data, std::size_t size) = 0;

private:
    bool from_followed_sender(const platform::ReceivedDatagram& datagram);

    std::string game_;
    RelayEnd end_;
    std::string advice_;
    Worker* worker_ = nullptr;
    std::optional<platform::UdpReceiver> receiver_;
    std::chrono::steady_clock::time_point last_sent_{};
    std::string sender_;  // "ip:port" of the program followed
    std::chrono::steady_clock::time_point sender_heard_{};
    bool in_unknown_ = false;    // in a run of unknown datagrams
    bool other_sender_ = false;  // another program's datagrams left aside, and said so
};

}  // namespace sync

// One game of the kind.
struct RelayGame {
    const char* name;  // in the console's lines: "F1 25"
    FileGame file;
    std::uint16_t local_port;
    std::vector<std::string> processes;  // the game's executable names
    const GameUnit& unit;
    // Whether the game's file, as read, sends to the bridge.
    bool (*sends_to_bridge)(const std::string& bytes);
    // The game's file edited to send to the bridge; EditError when it cannot be.
    std::string (*edit)(const std::string& bytes);
    std::shared_ptr<sync::Bridge> (*make_bridge)();
};

// Whether the game sends to the bridge: its file found on this PC, or the one "Configurer" set
// in this run.
bool relay_configured(const RelayGame& game);
Rows relay_rows(const RelayGame& game);

// The link's one point on this PC: the game's file sends to this program's bridge (where the
// bridge sends is chosen at "Synchroniser").
std::vector<LinkPoint> check_relay(const RelayGame& game, const LinkQuery& query);

class RelayAdapter : public FileAdapter {
public:
    RelayAdapter(const RelayGame& game, platform::ProcessView processes);

    // The file rows while the game does not send to the bridge; else method "sync" and a stopped
    // session.
    void init(Shell& shell) override;
    // The greeting of a game that synchronises, once set up; else the file's instructions.
    void refresh_msg() override;
    void sync_mgr(const std::string& ip) override;
    bool sync_interrupted() const override { return session_ && session_->interrupted(); }

    sync::Session* session() { return session_.get(); }

protected:
    // Refused while the game runs (it writes its file over) and for a missing file (the game
    // writes it at its first start). The file gets no address: the game sends to this PC. Once
    // the file is edited, chooses the game again (the synchronisation rows) and puts `ip` back
    // into the address field: the adapter is replaced meanwhile, and its caller holds it, as the
    // panel does.
    EditOutcome edit(const std::string& path, const std::string& ip) override;

private:
    const RelayGame& relay_;
    platform::ProcessView processes_;
    std::string display_name_;
    std::unique_ptr<sync::Session> session_;
};

}  // namespace velmorane
