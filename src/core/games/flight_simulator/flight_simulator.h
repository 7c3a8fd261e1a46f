#pragma once
// Flight Simulator 2020 and 2024: the aircraft's attitude and body accelerations, read through
// SimConnect, forwarded to the simulator as 5 floats, 20 bytes. Both years share this bridge; an
// edition gives the game's name, its process and where its SDK keeps the client library.
//
// The session's worker is the sender: while no simulator is connected, each waiting cycle makes a
// connection attempt (the client library loaded from the program folder, one client connection
// opened, the five values asked for at the end of every simulated frame); once connected, each
// cycle sends the latest five values. One reader thread keeps those values fresh: it sleeps on the
// connection's event, which the library signals when the simulator has sent messages, and takes
// every queued message at each wake-up. It ends when the simulator quits, when the simulator's
// process is gone (a crash sends no quit message) or when the session stops; the values stay with
// the adapter, so the next connection or session starts from them.

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/game_unit.h"
#include "core/games/flight_simulator/simconnect.h"
#include "core/platform/processes.h"
#include "core/platform/wake_up.h"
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

// What tells one year of the simulator from the other.
struct FsEdition {
    const char* game;     // "Flight Simulator 2020", in the console texts
    const char* tag;      // "FS20", in the diagnostics
    const char* process;  // the simulator's executable, compared without case
    // Where the SDKs whose client library serves this year keep it, the year's own first; named
    // (never loaded) when the library is missing from the program folder.
    std::vector<std::string> (*sdk_libraries)();
    // Where the year's own SDK keeps it, named when no SDK holds one; none: not named.
    std::optional<std::string> (*own_sdk_library)() = nullptr;
};

const FsEdition& fs2020_edition();
const FsEdition& fs2024_edition();

// "SimConnect SDK\lib\SimConnect.dll" under the SDK folder that the variable names (with or
// without its trailing separator), then under the SDK's default folder; the 2020 SDK's variable is
// "MSFS_SDK" (default "C:\MSFS SDK"), the 2024 SDK's "MSFS2024_SDK" (default "C:\MSFS 2024 SDK").
// Only folders that are absolute paths on this system count. Flight Simulator 2024 is served by
// both SDKs' libraries, its own first; Flight Simulator 2020 by its own only.
std::vector<std::string> fs2020_sdk_libraries();
std::vector<std::string> fs2024_sdk_libraries();
// "%MSFS2024_SDK%\SimConnect SDK\lib\SimConnect.dll" when that variable is set (with or without
// its trailing backslash), else the same under the SDK's default folder "C:\MSFS 2024 SDK": a
// Windows path, whatever system this runs on, as the user's SDK is a Windows one.
std::optional<std::string> fs2024_own_sdk_library();
// The first of the edition's SDK libraries that exists; none when no SDK holds one.
std::optional<std::string> installed_sdk_library(const FsEdition& edition);

// Where the client library is expected: "<program folder>/SimConnect/SimConnect.dll", with the
// system's separators. Only there: never through the system's search order, nor from the
// current folder, nor from an SDK's folder.
std::string fs_library_path(const std::string& program_folder);
std::string fs_library_path();

// The command that copies an SDK's library into the program folder, for the user to run.
std::string copy_simconnect_command(const FsEdition& edition, const std::string& address);

// Copies the installed SDK's library (installed_sdk_library) to fs_library_path(program_folder),
// making its folder; returns the library copied. std::runtime_error when no SDK holds one;
// PlatformError when the copy fails (fault() says whether the program folder refused it).
std::string copy_sdk_library(const FsEdition& edition, const std::string& program_folder);

class FsBridge : public Bridge {
public:
    // `process_ids` lists the processes among which the simulator's is looked for.
    explicit FsBridge(std::string lib = fs_library_path(), const FsEdition& edition = fs2020_edition(),
                      std::function<std::vector<platform::ProcessId>()> process_ids = platform::process_ids);
    ~FsBridge() override;

    const std::string& lib() const { return lib_; }
    const FsEdition& edition() const { return edition_; }

    // Connected: the latest five values as the datagram. Not connected, or the simulator gone
    // (its quit message, or its process ended): no data.
    Datagram read() override;
    // Yellow lamp, the waiting pause and line, then a connection attempt.
    void waiting_cycle(Worker& worker) override;
    // Ends the reader and closes the connection.
    void close() noexcept override;

    // The five values, in the order of `data_to_get`, all from the same frame.
    std::array<double, fs_variable_count> get_data() const;
    // Reader threads that have not ended: 0 or 1.
    int live_readers() const { return reader_running_ ? 1 : 0; }
    // How many times the reader has been woken by the connection's event, over every connection.
    std::uint64_t wake_ups() const { return wake_ups_; }

private:
    void release_source() override;
    // Loads the library, opens the connection and asks for the values; true when asked.
    bool connect(Worker& worker);
    std::optional<simconnect::Connection> open_connection(Worker& worker, void* event);
    void disconnect() noexcept;
    void update_data();
    void dll_msg(Worker& worker) const;
    // Body of the reader thread.
    void reader();
    // Takes every queued message; false once the simulator has quit.
    bool take_messages(bool& exception_reported);

    const std::string lib_;
    const FsEdition& edition_;
    // Where the simulator's process is looked for: `process_ids`, by their executables' names.
    const platform::ProcessView processes_;
    // Written by the reader, read by the sender; zeros at first, then kept from session to session.
    mutable std::mutex values_mutex_;
    std::array<double, fs_variable_count> values_{};

    // Worker thread only.
    bool connected_ = false;
    std::optional<simconnect::Library> library_;
    std::unique_ptr<platform::WakeUpEvent> wake_up_;
    std::optional<simconnect::Connection> connection_;
    std::thread reader_;
    std::array<std::byte, fs_datagram_size> datagram_{};

    std::atomic<bool> reader_stop_{false};
    std::atomic<bool> reader_running_{false};
    std::atomic<bool> simulator_gone_{false};
    std::atomic<std::uint64_t> wake_ups_{0};
};

}  // namespace sync

// The edition of the game of `unit`; none for another game.
const sync::FsEdition* fs_edition_of(const GameUnit& unit);

class FS_Func : public sync::SyncAdapter {
public:
    FS_Func();
};

class FS24_Func : public sync::SyncAdapter {
public:
    FS24_Func();
};

extern const GameUnit flight_simulator_unit;
extern const GameUnit flight_simulator_2024_unit;

}  // namespace velmorane
