#pragma once
// rFactor 2's shared-memory plug-in, as the bridge reads it: the three buffers it publishes (in
// the layout of its version 3.6.0.0 and later, buffers.h), its version check, the test of whether
// the game runs, the player's car and its attitude.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/games/rfactor2/buffers.h"
#include "core/platform/processes.h"
#include "core/platform/shared_memory.h"

namespace velmorane::sync {

// The names the plug-in publishes its buffers under (tests give others).
struct Rf2Buffers {
    std::string telemetry = "$rFactor2SMMP_Telemetry$";
    std::string scoring = "$rFactor2SMMP_Scoring$";
    std::string extended = "$rFactor2SMMP_Extended$";
};

using platform::ProcessView;

struct Rf2Vec3 {
    double x = 0, y = 0, z = 0;
};

// What the bridge reads of one car.
struct Rf2VehicleTelemetry {
    Rf2Vec3 mLocalVel;
    Rf2Vec3 mLocalAccel;
    std::array<Rf2Vec3, 3> mOri;  // rows 0, 1, 2
};

struct Attitude {
    double pitch, roll, yaw;  // radians
};

// The motion of the car in a telemetry record (TelemInfoV01, 1,888 bytes), from the record's
// first byte: its bytes up to rf2::motion_end are read. rFactor 2's plug-in and Le Mans
// Ultimate's own page hold the same record.
Rf2VehicleTelemetry vehicle_telemetry(const std::byte* record);

// Pitch, roll and yaw of an orientation matrix.
Attitude attitude(const std::array<Rf2Vec3, 3>& ori);

// The text of a byte field: the bytes up to the first NUL, decoded as UTF-8, else as
// Windows-1252, else as UTF-8 dropping what is invalid; trailing white space removed. UTF-8.
std::string field_text(const std::byte* bytes, std::size_t size);

// Whether `text` is four decimal numbers separated by full stops making a version of at least
// 3.6.0.0, each part weighing a hundred times the next ("3.10.0.0" passes).
bool version_supported(const std::string& text);

// Whether a process of that executable name is the game: the game's process name
// ("rFactor2.exe") begins it, letter case aside. The game's launcher goes by another name.
bool names_the_game(const std::string& executable_name);

// The reader of one session: its buffers are mapped while it lives and read afresh at every use.
class SimInfoAPI {
public:
    // Opens the three buffers read-write, creating them zero-filled at their sizes when the
    // plug-in has not (an Extended buffer that a plug-in of 3.6.0.0 to 3.7.1.0 made, smaller, is
    // taken as it is); then runs the version check and the process search once. Throws
    // PlatformError (a buffer that cannot be mapped).
    explicit SimInfoAPI(const Rf2Buffers& buffers = {}, ProcessView processes = {});

    // The plug-in's version text is 3.6.0.0 or later, and the plug-in is the 64-bit one.
    bool versionCheck();
    bool isSharedMemoryAvailable() { return versionCheck(); }

    // Whether the game counts as running: while the buffers pass the version check; otherwise
    // while the game's process runs, looked up by its id every `found_counter`th call, the
    // process list being searched on the first call and every `find_counter`th while no game
    // process is known.
    bool isRF2running(int find_counter = 200, int found_counter = 5);

    // The player's scoring entry: the first of the scoring buffer's first 50 entries whose
    // mIsPlayer is set, else entry 49.
    std::size_t player_index();
    // The player's telemetry entry: the one of the last frame that has the mID of the player's
    // scoring entry (the plug-in writes the cars in the order the game hands them over, not
    // in the scoring order); player_index() when none has, or when no entry is the player's.
    std::size_t telemetry_index();
    Rf2VehicleTelemetry playersVehicleTelemetry();
    // mGamePhase of the scoring info, forwarded as it is.
    std::uint8_t game_phase() const;

private:
    void find_rf2_process();
    // The first flagged of the first 50 scoring entries, if any.
    std::optional<std::size_t> flagged_player();

    platform::SharedMemory telemetry_, scoring_, extended_;
    ProcessView processes_;
    std::vector<std::byte> entries_;  // the scoring entries searched for the player

    std::optional<platform::ProcessId> rf2_pid_;
    int rf2_pid_counter_ = 0;
    bool rf2_running_ = false;
};

}  // namespace velmorane::sync
