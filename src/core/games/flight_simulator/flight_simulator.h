#pragma once
// Flight Simulator 2020: the aircraft's attitude and body accelerations, read through SimConnect,
// forwarded to the simulator as 5 floats, 20 bytes.
//
// The session's worker is the sender: while no simulator is connected, each waiting cycle makes a
// connection attempt (the client library loaded from the program folder, five client connections
// opened); once connected, each cycle sends the latest five values. Five reader threads, one per
// variable and each with its own client connection, keep those values fresh. They are started by
// each connection and ended when the simulator quits or the session stops; the values stay with
// the adapter, so the next connection or session starts from them.

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/game_unit.h"
#include "core/games/flight_simulator/simconnect.h"
#include "core/platform/pacing.h"
#include "core/sync/datagram_layout.h"
#include "core/sync/sync_adapter.h"

namespace velmorane {

namespace sync {

struct SimulationVariable {
    const char* key;   // the program's name, and the datagram field's
    const char* name;  // SimConnect's
    const char* unit;
};

constexpr std::size_t fs_variable_count = 5;
constexpr std::size_t fs_datagram_size = 4 * fs_variable_count;

// `data_to_get`: the variables read, in datagram order. Pitch and bank come in radians whatever
// their names say, and are sent as they come.
constexpr std::array<SimulationVariable, fs_variable_count> fs_variables{{
    {"PLANE_PITCH_DEGREES", "PLANE PITCH DEGREES", "Radians"},
    {"PLANE_BANK_DEGREES", "PLANE BANK DEGREES", "Radians"},
    {"ACCELERATION_BODY_X", "ACCELERATION BODY X", "Feet per second squared"},
    {"ACCELERATION_BODY_Y", "ACCELERATION BODY Y", "Feet per second squared"},
    {"ACCELERATION_BODY_Z", "ACCELERATION BODY Z", "Feet per second squared"},
}};

const DatagramLayout& fs_datagram();

// Where the client library is expected: "<program folder>/SimConnect/SimConnect.dll", with the
// system's separators. Only there: never through the system's search order, nor from the
// current folder.
std::string fs_library_path();

class FsBridge : public Bridge {
public:
    explicit FsBridge(std::string lib = fs_library_path());
    ~FsBridge() override;

    const std::string& lib() const { return lib_; }

    // Connected: the latest five values as the datagram. Not connected, or the simulator gone
    // (its quit message, or every reader ended on a failed read): no data.
    Datagram read() override;
    // Yellow lamp, the waiting pause and line, then a connection attempt.
    void waiting_cycle(Worker& worker) override;
    // Ends the readers, in the order of `data_to_get`, and closes the connections.
    void close() noexcept override;

    // The five value slots, in the order of `data_to_get`.
    std::array<double, fs_variable_count> get_data() const;
    // Reader threads that have not ended.
    int live_readers() const { return live_readers_; }

private:
    void release_source() override;
    // Loads the library and opens the five connections; true when all five are open.
    bool connect(Worker& worker);
    std::optional<simconnect::Connection> open_connection(Worker& worker);
    void start_readers();
    void disconnect() noexcept;
    void update_data();
    void dll_msg(Worker& worker) const;
    // Body of the reader of variable `key`, on `connection`.
    void data_getter(std::size_t key, simconnect::Connection& connection);

    const std::string lib_;
    // Written by its reader, read by the sender; zeros at first, then kept from session to session.
    std::array<std::atomic<double>, fs_variable_count> slots_{};
    static_assert(std::atomic<double>::is_always_lock_free, "a value is published whole");

    // Worker thread only.
    bool connected_ = false;
    std::optional<simconnect::Library> library_;
    std::vector<simconnect::Connection> connections_;
    std::vector<std::thread> readers_;
    std::array<std::byte, fs_datagram_size> datagram_{};

    platform::StopSignal readers_stop_;
    std::atomic<bool> simulator_quit_{false};
    std::atomic<int> live_readers_{0};
};

}  // namespace sync

class FS_Func : public sync::SyncAdapter {
public:
    FS_Func();
};

extern const GameUnit flight_simulator_unit;

}  // namespace velmorane
