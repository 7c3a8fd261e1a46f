#include "shared_memory_map.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace velmorane::rf2_plugin {

namespace rf2 = sync::rf2;

namespace {

const char telemetry_name[] = "$rFactor2SMMP_Telemetry$";
const char scoring_name[] = "$rFactor2SMMP_Scoring$";
const char extended_name[] = "$rFactor2SMMP_Extended$";

// The buffers the published plug-in also writes, which ours leaves out.
constexpr std::int32_t left_out = rf2::buffer_bit::rules | rf2::buffer_bit::multi_rules |
                                  rf2::buffer_bit::force_feedback | rf2::buffer_bit::graphics |
                                  rf2::buffer_bit::pit_info | rf2::buffer_bit::weather;

// A new telemetry frame begins when a car's time is this far from the frame's.
constexpr double frame_gap = 0.0199;

const char enabled_caption[] = " Enabled";  // with its blank, as the game spells it

template <class T>
T get(const unsigned char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
template <class T>
void put(unsigned char* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

const unsigned char* bytes(const void* p) { return static_cast<const unsigned char*>(p); }

}  // namespace

// --- MappedBuffer --------------------------------------------------------------------------------

bool MappedBuffer::open(const char* name, std::size_t size) {
    close();
    // Pagefile-backed, in the session's own namespace, as readers look for it; an existing one
    // (a reader made it first) is taken as it is.
    mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(size), name);
    if (!mapping_) return false;
    view_ = static_cast<unsigned char*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, size));
    if (!view_) {
        close();
        return false;
    }
    size_ = size;
    return true;
}

void MappedBuffer::close() {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
    view_ = nullptr;
    mapping_ = nullptr;
    size_ = 0;
}

void MappedBuffer::begin_update() {
    if (*counter(rf2::update_begin) != *counter(rf2::update_end))
        *counter(rf2::update_end) = *counter(rf2::update_begin);
    InterlockedIncrement(counter(rf2::update_begin));
}

void MappedBuffer::end_update() {
    InterlockedIncrement(counter(rf2::update_end));
    if (*counter(rf2::update_begin) != *counter(rf2::update_end))
        *counter(rf2::update_begin) = *counter(rf2::update_end);
}

void MappedBuffer::clear() {
    begin_update();
    std::memset(view_ + rf2::counters_size, 0, size_ - rf2::counters_size);
    end_update();
}

// --- The plug-in object --------------------------------------------------------------------------

SharedMemoryMap::SharedMemoryMap() = default;

SharedMemoryMap::~SharedMemoryMap() { Shutdown(); }

void* SharedMemoryMap::DeletingDestructor(unsigned int flags) {
    if (flags & 1)
        delete this;
    else
        this->~SharedMemoryMap();
    return this;
}

void* SharedMemoryMap::operator new(std::size_t size) noexcept { return HeapAlloc(GetProcessHeap(), 0, size); }
void SharedMemoryMap::operator delete(void* object) noexcept { HeapFree(GetProcessHeap(), 0, object); }

void SharedMemoryMap::Startup(std::int32_t) {
    Lock lock(lock_);
    if (ready()) return;
    if (!telemetry_.open(telemetry_name, rf2::telemetry_size) || !scoring_.open(scoring_name, rf2::scoring_size) ||
        !extended_.open(extended_name, rf2::extended_size)) {
        // Idle: every later call finds no buffer.
        telemetry_.close();
        scoring_.close();
        extended_.close();
        return;
    }
    // What another writer or a reader left there goes, as updates that readers see.
    telemetry_.clear();
    scoring_.clear();

    std::memset(extended_state_, 0, sizeof extended_state_);
    std::memcpy(extended_state_ + rf2::version - rf2::counters_size, rf2::layout_version, sizeof rf2::layout_version);
    set_flag(rf2::is_64bit, true);
    // mSCRPluginEnabled is one byte: 0, not enabled (the buffer is zeroed above).
    put<std::int32_t>(extended_state_ + rf2::scr_plugin_double_file_type - rf2::counters_size, -1);
    put<std::int32_t>(extended_state_ + rf2::unsubscribed_buffers - rf2::counters_size, left_out);
    // Last: readers take a version in the Extended buffer as the sign that the buffers are ready.
    publish_extended();
}

void SharedMemoryMap::Shutdown() {
    Lock lock(lock_);
    if (!ready()) return;
    close_frame();
    // Zeros, the version text included, so that readers see the plug-in gone.
    for (MappedBuffer* buffer : {&telemetry_, &scoring_, &extended_}) {
        buffer->clear();
        buffer->close();
    }
    frame_open_ = false;
    scoring_cars_ = 0;
}

void SharedMemoryMap::clear_state() {
    close_frame();
    telemetry_.clear();
    scoring_.clear();
    scoring_cars_ = 0;
}

void SharedMemoryMap::StartSession() {
    Lock lock(lock_);
    if (!ready()) return;
    clear_state();
    set_flag(rf2::session_started, true);
    put<std::uint64_t>(extended_state_ + rf2::ticks_session_started - rf2::counters_size, GetTickCount64());
    publish_extended();
}

void SharedMemoryMap::EndSession() {
    Lock lock(lock_);
    if (!ready()) return;
    close_frame();
    set_flag(rf2::session_started, false);
    put<std::uint64_t>(extended_state_ + rf2::ticks_session_ended - rf2::counters_size, GetTickCount64());
    publish_extended();
}

void SharedMemoryMap::EnterRealtime() {
    Lock lock(lock_);
    if (!ready()) return;
    set_flag(rf2::in_realtime, true);
    publish_extended();
}

void SharedMemoryMap::ExitRealtime() {
    Lock lock(lock_);
    if (!ready()) return;
    close_frame();
    set_flag(rf2::in_realtime, false);
    publish_extended();
}

void SharedMemoryMap::UpdateScoring(const ScoringInfoV01& info) {
    Lock lock(lock_);
    if (!ready()) return;
    const unsigned char* in = bytes(&info);
    const std::int32_t count = get<std::int32_t>(in + rf2::info_vehicle_count);
    const unsigned char* vehicles = get<const unsigned char*>(in + rf2::info_vehicles);
    std::size_t cars = count < 0 || !vehicles ? 0 : static_cast<std::size_t>(count);
    if (cars > rf2::vehicle_slots) cars = rf2::vehicle_slots;

    scoring_.begin_update();
    std::memcpy(scoring_.at(rf2::scoring_info), in, rf2::scoring_info_size);
    std::memcpy(scoring_.at(rf2::scoring_vehicles), vehicles, cars * rf2::vehicle_scoring_size);
    // Cars that have left the session leave no entry behind for readers that search them all.
    if (scoring_cars_ > cars)
        std::memset(scoring_.at(rf2::scoring_vehicles + cars * rf2::vehicle_scoring_size), 0,
                    (scoring_cars_ - cars) * rf2::vehicle_scoring_size);
    put(scoring_.at(rf2::scoring_bytes_updated), rf2::scoring_bytes_for(cars));
    scoring_.end_update();
    scoring_cars_ = cars;
    publish_extended();
}

void SharedMemoryMap::UpdateTelemetry(const TelemInfoV01& info) {
    Lock lock(lock_);
    if (!ready()) return;
    const unsigned char* in = bytes(&info);
    const std::int32_t id = get<std::int32_t>(in + rf2::vehicle_id);
    const double time = get<double>(in + rf2::elapsed_time);
    // The game hands the cars over one call each, at each step of its physics: a car seen again,
    // or a later time, begins the next frame.
    if (frame_open_) {
        bool seen = std::fabs(time - frame_time_) >= frame_gap;
        for (std::size_t i = 0; i < frame_cars_ && !seen; ++i) seen = frame_ids_[i] == id;
        if (seen) close_frame();
    }
    if (!frame_open_) {
        telemetry_.begin_update();
        frame_open_ = true;
        frame_time_ = time;
        frame_cars_ = 0;
    }
    std::memcpy(telemetry_.at(rf2::telemetry_vehicles + frame_cars_ * rf2::vehicle_telemetry_size), in,
                rf2::vehicle_telemetry_size);
    frame_ids_[frame_cars_++] = id;
    // Every car of the scoring: the frame is whole.
    if (frame_cars_ == scoring_cars_ || frame_cars_ == rf2::vehicle_slots) close_frame();
}

void SharedMemoryMap::close_frame() {
    if (!frame_open_) return;
    put(telemetry_.at(rf2::telemetry_count), static_cast<std::int32_t>(frame_cars_));
    put(telemetry_.at(rf2::telemetry_bytes_updated), rf2::telemetry_bytes_for(frame_cars_));
    telemetry_.end_update();
    frame_open_ = false;
}

void SharedMemoryMap::SetPhysicsOptions(PhysicsOptionsV01& options) {
    Lock lock(lock_);
    if (!ready()) return;
    std::memcpy(extended_state_ + rf2::physics - rf2::counters_size, &options, rf2::physics_size);
    publish_extended();
}

void SharedMemoryMap::ThreadStarted(std::int32_t type) {
    Lock lock(lock_);
    if (!ready() || (type != 0 && type != 1)) return;
    set_flag(type == 0 ? rf2::multimedia_thread_started : rf2::simulation_thread_started, true);
    publish_extended();
}

void SharedMemoryMap::ThreadStopping(std::int32_t type) {
    Lock lock(lock_);
    if (!ready() || (type != 0 && type != 1)) return;
    set_flag(type == 0 ? rf2::multimedia_thread_started : rf2::simulation_thread_started, false);
    publish_extended();
}

void SharedMemoryMap::publish_extended() {
    extended_.begin_update();
    std::memcpy(extended_.at(rf2::counters_size), extended_state_, sizeof extended_state_);
    extended_.end_update();
}

// The one setting: " Enabled", on by default. The game keeps the plug-in loaded while it is on;
// the user installed it to use it.
bool SharedMemoryMap::GetCustomVariable(std::int32_t i, CustomVariableV01& variable) {
    if (i != 0) return false;
    std::memset(&variable, 0, sizeof variable);
    std::memcpy(variable.mCaption, enabled_caption, sizeof enabled_caption);
    variable.mNumSettings = 2;
    variable.mCurrentSetting = 1;
    return true;
}

void SharedMemoryMap::GetCustomVariableSetting(CustomVariableV01& variable, std::int32_t i, CustomSettingV01& setting) {
    std::memset(setting.mName, 0, sizeof setting.mName);
    if (std::strncmp(variable.mCaption, enabled_caption, sizeof variable.mCaption) != 0 || i < 0 || i > 1) return;
    const char* name = i == 1 ? "True" : "False";
    std::memcpy(setting.mName, name, std::strlen(name));
}

}  // namespace velmorane::rf2_plugin

// --- What the game looks up ----------------------------------------------------------------------

using velmorane::rf2_plugin::PluginObject;
using velmorane::rf2_plugin::SharedMemoryMap;

const char* GetPluginName() { return "Configurateur Velmorane - rF2 Shared Memory Map"; }

velmorane::rf2_plugin::PluginObjectType GetPluginType() { return velmorane::rf2_plugin::PO_INTERNALS; }

int GetPluginVersion() { return 7; }

PluginObject* CreatePluginObject() { return new SharedMemoryMap; }  // none when memory is short

void DestroyPluginObject(PluginObject* object) { delete static_cast<SharedMemoryMap*>(object); }
