#pragma once
// Our rFactor 2 plug-in: it publishes the game's telemetry and scoring, and its own state, in the
// three buffers of the shared memory map plug-in ("$rFactor2SMMP_Telemetry$",
// "$rFactor2SMMP_Scoring$", "$rFactor2SMMP_Extended$"), in the layout of its version 3.7.15.1
// (core/games/rfactor2/buffers.h), so that every reader of those buffers reads ours. The
// published plug-in's other buffers are left out, and the Extended buffer says so.
//
// Nothing here may bring the game down: no exception is thrown (the DLL is built without them),
// and a buffer that cannot be made leaves the plug-in idle.

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "core/games/rfactor2/buffers.h"
#include "internals_plugin.h"

namespace velmorane::rf2_plugin {

// One named mapping of the paging file, with its update counters.
class MappedBuffer {
public:
    MappedBuffer() = default;
    MappedBuffer(const MappedBuffer&) = delete;
    MappedBuffer& operator=(const MappedBuffer&) = delete;
    ~MappedBuffer() { close(); }

    // Makes the mapping `name` of `size` bytes, or opens it when a reader made it first; the
    // whole view zeroed. False when it cannot be made or mapped.
    bool open(const char* name, std::size_t size);
    void close();
    bool is_open() const { return view_ != nullptr; }

    unsigned char* at(std::size_t offset) { return view_ + offset; }

    // Around every write: the first counter raised before, the second after. A pair left
    // unequal (by a writer that stopped half-way) is made equal first.
    void begin_update();
    void end_update();
    // Zeros everything after the counters, as one update.
    void clear();

private:
    volatile LONG* counter(std::size_t offset) { return reinterpret_cast<volatile LONG*>(view_ + offset); }

    HANDLE mapping_ = nullptr;
    unsigned char* view_ = nullptr;
    std::size_t size_ = 0;
};

class SharedMemoryMap final : public InternalsPluginV07 {
public:
    SharedMemoryMap();
    // Without Shutdown (the game unloading the plug-in at once), the buffers are released as
    // Shutdown releases them.
    ~SharedMemoryMap();
    SharedMemoryMap(const SharedMemoryMap&) = delete;
    SharedMemoryMap& operator=(const SharedMemoryMap&) = delete;

    // From the process's heap, without exceptions: none when memory is short.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* object) noexcept;

    void* DeletingDestructor(unsigned int flags) override;

    void Startup(std::int32_t version) override;
    void Shutdown() override;
    void StartSession() override;
    void EndSession() override;
    void EnterRealtime() override;
    void ExitRealtime() override;

    bool WantsScoringUpdates() override { return true; }
    void UpdateScoring(const ScoringInfoV01& info) override;
    std::int32_t WantsTelemetryUpdates() override { return 2; }  // every car
    void UpdateTelemetry(const TelemInfoV01& info) override;

    void SetPhysicsOptions(PhysicsOptionsV01& options) override;
    void ThreadStarted(std::int32_t type) override;
    void ThreadStopping(std::int32_t type) override;

    bool GetCustomVariable(std::int32_t i, CustomVariableV01& variable) override;
    void GetCustomVariableSetting(CustomVariableV01& variable, std::int32_t i, CustomSettingV01& setting) override;

private:
    // The game's calls may come from its several threads: one at a time here.
    class Lock {
    public:
        explicit Lock(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
        ~Lock() { ReleaseSRWLockExclusive(&lock_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        SRWLOCK& lock_;
    };

    bool ready() const { return telemetry_.is_open(); }
    void release();
    void clear_state();
    void close_frame();
    // The in-DLL copy of the Extended buffer, published whole.
    void publish_extended();
    void set_flag(std::size_t offset, bool value) { extended_state_[offset - sync::rf2::counters_size] = value; }

    SRWLOCK lock_ = SRWLOCK_INIT;
    MappedBuffer telemetry_, scoring_, extended_;

    // The telemetry frame being written: the cars that the game handed over at one time.
    bool frame_open_ = false;
    double frame_time_ = 0;
    std::size_t frame_cars_ = 0;
    std::int32_t frame_ids_[sync::rf2::vehicle_slots] = {};
    // The cars of the last scoring update, which make a whole frame.
    std::size_t scoring_cars_ = 0;

    unsigned char extended_state_[sync::rf2::extended_size - sync::rf2::counters_size] = {};
};

}  // namespace velmorane::rf2_plugin
