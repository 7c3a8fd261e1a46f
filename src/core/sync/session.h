#pragma once
// A synchronisation session. "Synchroniser" starts a worker thread that repeats cycles (read
// one sample of the game's telemetry, send it to the simulator as one datagram, pause) until
// the same button stops it; a four-state status drives the lamp and the console lines.
//
// The session is written once for every game. What differs from game to game (the source,
// the sample, the pauses, the texts, the port) comes from the game's Bridge.
//
// Threads: sync_mgr, start_sync and stop_sync run on the GUI thread. The worker never touches
// the shell directly: it hands lamp changes and console lines to the GUI thread through
// Shell::post, and whatever it hands over is dropped once the stop has begun, so after a stop
// the lamp is red and the console ends with the stop lines. The worker never waits for the
// GUI thread, and a stop cuts the worker's pauses short.
//
// A send the network refuses for a while (platform::TransientSendError: the route gone, the
// network down, ...) does not end the session: the lamp turns yellow, the console says once why,
// and the worker tries again at the game's waiting pace; the first datagram that goes through
// turns the lamp green and writes the resumed line. Any other failure ends the worker.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/diagnostic.h"
#include "core/ipv4.h"
#include "core/platform/udp.h"
#include "core/shell.h"

namespace velmorane::sync {

enum class Status { stopped, started, waiting, connected };

// A cycle's datagram, owned by the bridge; empty when the game publishes nothing.
struct Datagram {
    const std::byte* data = nullptr;
    std::size_t size = 0;
    explicit operator bool() const { return size != 0; }
};

using Duration = std::chrono::microseconds;

struct Pace {
    Duration head{0};        // at the head of every cycle
    Duration after_send{0};  // after each datagram
    Duration waiting{0};     // in a cycle without data
};

// A game's texts. An empty line or diagnostic is not written.
struct SessionTexts {
    std::string waiting_line;  // console, on entry into waiting
    std::string success_line;  // console, first datagram of a session
    std::string resumed_line;  // console, first datagram after waiting
    std::string start_diagnostic;
    std::string waiting_diagnostic;  // every cycle without data
    std::string stop_diagnostic;
};

class Worker;
struct SessionState;
class Outlet;

// What one game brings to the session. Every call but the accessors is made on the worker
// thread of the running session, one session at a time.
class Bridge {
public:
    Bridge(std::uint16_t port, Pace pace, SessionTexts texts);
    virtual ~Bridge();

    std::uint16_t port() const { return port_; }
    const Pace& pace() const { return pace_; }
    const SessionTexts& texts() const { return texts_; }

    // Worker start: opens the game's source. Any exception ends the worker.
    virtual void open(Worker&) {}
    // Worker end, however it ends: releases what the session holds.
    virtual void close() noexcept {}
    // One sample as the datagram to send, or an empty datagram when the game publishes
    // nothing. Throws on any other failure.
    virtual Datagram read() = 0;
    // A cycle without data: release_source, the waiting pause, the waiting diagnostic, then
    // the yellow lamp and, on entry into waiting, the waiting line.
    virtual void waiting_cycle(Worker& worker);
    // The socket datagrams leave by: by default one for the adapter's life, never bound,
    // opened by the first session that sends.
    virtual platform::UdpSocket& socket();
    // Sends one datagram to the simulator at `address`, on the game's port, by socket().
    virtual void send(const Ipv4& address, const Datagram& datagram);

protected:
    // In a cycle without data, before the pause.
    virtual void release_source() {}

private:
    std::uint16_t port_;
    Pace pace_;
    SessionTexts texts_;
    std::optional<platform::UdpSocket> socket_;
};

// The session's side of the worker thread, as bridges see it.
class Worker {
public:
    // Waits unless the session is being stopped; false when it is, and the cycle ends there.
    bool pause(Duration duration);
    bool running() const;
    Status status() const;
    void set_status(Status status);

    // Handed over to the GUI thread. A lamp colour equal to the last one handed over is not
    // handed again: the lamp already shows it.
    void set_lamp(Lamp lamp);
    void add_text_line(const std::string& text);
    // Any other update of the window, applied on the GUI thread in its turn.
    void hand_over(std::function<void(Shell&)> update);

    // The simulator address the session sends to, as the user gave it.
    const std::string& address() const { return address_; }

    // Yellow lamp; on entry into waiting, the waiting line.
    void enter_waiting();
    // Green lamp; the first-success line after start, the resumed line after waiting.
    void enter_connected();

private:
    friend struct WorkerRun;
    Worker(std::shared_ptr<SessionState> state, std::shared_ptr<Outlet> outlet);

    // A send the network refused for a while: yellow lamp, waiting; the first refusal since the
    // last datagram that went through is told to the console.
    void send_refused(const platform::TransientSendError& refusal);

    std::shared_ptr<SessionState> state_;
    std::shared_ptr<Outlet> outlet_;
    std::optional<Lamp> lamp_;
    bool refused_ = false;  // since the last datagram that went through
    std::string address_;
};

class Session {
public:
    Session(Shell& shell, std::shared_ptr<Bridge> bridge);
    // A worker still running (the window is closing) is told to stop and left to end on its
    // own: nothing waits for it. It owns what it uses, and hands nothing over any more.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // "Synchroniser": starts a session when none runs, stops the running one otherwise.
    void sync_mgr(const std::string& ip);
    void start_sync();
    void stop_sync();

    Status status() const;
    bool running() const;
    // Whether the last session's worker ended on a failure ("Synchronisation INTERROMPUE!")
    // rather than by a stop.
    bool interrupted() const;

private:
    Shell& shell_;
    std::shared_ptr<SessionState> state_;
    std::shared_ptr<Outlet> outlet_;
    std::thread worker_;
    std::string ip_;
};

}  // namespace velmorane::sync
