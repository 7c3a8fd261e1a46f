#include "core/games/raceroom/raceroom.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "core/platform/shared_memory.h"
#include "core/sync/bytes.h"

namespace velmorane {

namespace sync {

namespace {

constexpr std::uint16_t udp_port = 17035;

// One RaceRoom record field and where it comes from in the page.
struct R3eSource {
    const char* name;
    ValueType type;           // in the record
    ValueType page_type;      // in the page
    R3eGroup group;           // the fields that moved together from one version of the page to the next
    std::uint16_t offset_2x;  // in a 2.x page
};

constexpr ValueType i32 = ValueType::int32, u32 = ValueType::uint32, f32 = ValueType::float32, f64 = ValueType::float64;
constexpr R3eGroup version = R3eGroup::version, flags = R3eGroup::flags, player = R3eGroup::player,
                   vehicle = R3eGroup::vehicle, engine = R3eGroup::engine;

// In datagram order.
constexpr R3eSource r3e_sources[] = {
    {"VersionMajor", u32, i32, version, 0},
    {"VersionMinor", u32, i32, version, 4},
    {"GamePaused", u32, i32, flags, 16},
    {"GameInMenus", u32, i32, flags, 20},
    {"GameInReplay", u32, i32, flags, 24},
    {"GameUsingVr", u32, i32, flags, 28},
    {"Throttle", f32, f32, engine, 1436},  // ThrottleRaw
    {"Brake", f32, f32, engine, 1444},     // BrakeRaw
    {"Clutch", f32, f32, engine, 1452},    // ClutchRaw
    {"SteerInputRaw", f32, f32, engine, 1456},
    {"SteerLockDegrees", f32, i32, engine, 1460},
    {"Gear", u32, i32, vehicle, 1352},
    {"EngineRps", f32, f32, vehicle, 1340},
    {"MaxEngineRps", f32, f32, vehicle, 1344},
    {"UpshiftRps", f32, f32, vehicle, 1348},
    {"FuelLeft", f32, f32, vehicle, 1400},
    {"FuelCapacity", f32, f32, vehicle, 1404},
    {"FuelPerLap", f32, f32, vehicle, 1408},
    {"EngineWaterTemp", f32, f32, engine, 1412},
    {"EngineOilTemp", f32, f32, engine, 1416},
    {"FuelPressure", f32, f32, engine, 1420},
    {"EngineOilPressure", f32, f32, engine, 1424},
    {"TurboPressure", f32, f32, engine, 1428},
    {"TotalMass", f32, f32, vehicle, 1396},
    {"CarSpeed", f32, f32, vehicle, 1336},
    // The player block starts at 36 in 2.x; these offsets count from the page's start.
    {"PositionX", f64, f64, player, 48},
    {"PositionY", f64, f64, player, 56},
    {"PositionZ", f64, f64, player, 64},
    {"VelocityX", f64, f64, player, 72},
    {"VelocityY", f64, f64, player, 80},
    {"VelocityZ", f64, f64, player, 88},
    {"LocalVelocityX", f64, f64, player, 96},
    {"LocalVelocityY", f64, f64, player, 104},
    {"LocalVelocityZ", f64, f64, player, 112},
    {"AccelerationX", f64, f64, player, 120},
    {"AccelerationY", f64, f64, player, 128},
    {"AccelerationZ", f64, f64, player, 136},
    {"LocalAccelerationX", f64, f64, player, 144},
    {"LocalAccelerationY", f64, f64, player, 152},
    {"LocalAccelerationZ", f64, f64, player, 160},
    {"OrientationX", f64, f64, player, 168},
    {"OrientationY", f64, f64, player, 176},
    {"OrientationZ", f64, f64, player, 184},
    {"RotationX", f64, f64, player, 192},
    {"RotationY", f64, f64, player, 200},
    {"RotationZ", f64, f64, player, 208},
    {"AngularAccelerationX", f64, f64, player, 216},
    {"AngularAccelerationY", f64, f64, player, 224},
    {"AngularAccelerationZ", f64, f64, player, 232},
    {"AngularVelocityX", f64, f64, player, 240},
    {"AngularVelocityY", f64, f64, player, 248},
    {"AngularVelocityZ", f64, f64, player, 256},
    {"LocalAngularVelocityX", f64, f64, player, 264},
    {"LocalAngularVelocityY", f64, f64, player, 272},
    {"LocalAngularVelocityZ", f64, f64, player, 280},
    {"LocalGforceX", f64, f64, player, 288},
    {"LocalGforceY", f64, f64, player, 296},
    {"LocalGforceZ", f64, f64, player, 304},
};

// Where each group of fields lies in a page of each version: its shift from the 2.x offsets.
// 3.1 and 3.2 grew the vehicle part; 3.3 put a field before the game flags; 3.4 and later
// begin the player block with the user's id and grew the vehicle part again.
constexpr R3eLayout layout_2x{"2.x", {0, 0, 0, 0, 0}};
constexpr R3eLayout layout_3_1{"3.1", {0, 0, 0, 32, 44}};
constexpr R3eLayout layout_3_2{"3.2", {0, 0, 0, 44, 56}};
constexpr R3eLayout layout_3_3{"3.3", {0, 4, 4, 48, 60}};
constexpr R3eLayout layout_current{"3.4", {0, 4, 8, 56, 68}};

// The signature of the current layout, which later 3.x versions keep when they do not move the
// fields read: where the drivers' records start, and their size.
constexpr std::int32_t current_all_drivers_offset = 2008;
constexpr std::int32_t current_driver_data_size = 328;

constexpr std::size_t offset_in(const R3eLayout& layout, const R3eSource& source) {
    return source.offset_2x + layout.shift[static_cast<std::size_t>(source.group)];
}

constexpr bool same_name(const char* a, std::string_view b) { return std::string_view(a) == b; }

constexpr std::size_t page_offset(const R3eLayout& layout, std::string_view name) {
    for (const auto& s : r3e_sources)
        if (same_name(s.name, name)) return offset_in(layout, s);
    throw std::invalid_argument("no such field");
}

// The current layout as the game's interface declares it.
static_assert(page_offset(layout_current, "GamePaused") == 20 && page_offset(layout_current, "GameUsingVr") == 32);
static_assert(page_offset(layout_current, "PositionX") == 56 && page_offset(layout_current, "LocalGforceZ") == 312);
static_assert(page_offset(layout_current, "CarSpeed") == 1392 && page_offset(layout_current, "FuelPerLap") == 1464 &&
              page_offset(layout_current, "TotalMass") == 1452);
static_assert(page_offset(layout_current, "EngineWaterTemp") == 1480 &&
              page_offset(layout_current, "SteerLockDegrees") == 1528);

constexpr bool r3e_sources_fit() {
    for (const R3eLayout* layout : {&layout_2x, &layout_3_1, &layout_3_2, &layout_3_3, &layout_current})
        for (const auto& s : r3e_sources)
            if (offset_in(*layout, s) + size_of(s.page_type) > r3e_sample_size) return false;
    return true;
}
static_assert(r3e_sources_fit(), "every RaceRoom field of every layout lies in the sample");

DatagramLayout make_r3e_datagram() {
    Packer p;
    for (const auto& s : r3e_sources) p.add(s.name, s.type);
    return {r3e_datagram_size,
            p.take(r3e_datagram_size),
            {"VersionMajor", "VersionMinor", "GamePaused", "Gear", "CarSpeed", "EngineRps", "PositionX"}};
}

}  // namespace

const R3eLayout* r3e_layout(const R3eSample& sample) {
    const std::int32_t major = get_i32(sample.data());
    const std::int32_t minor = get_i32(sample.data() + 4);
    if (major == 2) return &layout_2x;
    if (major != 3) return nullptr;
    switch (minor) {
        case 1: return &layout_3_1;
        case 2: return &layout_3_2;
        case 3: return &layout_3_3;
        case 4:
        case 5: return &layout_current;
        default: break;
    }
    const bool current_signature = get_i32(sample.data() + 8) == current_all_drivers_offset &&
                                   get_i32(sample.data() + 12) == current_driver_data_size;
    return minor > 5 && current_signature ? &layout_current : nullptr;
}

std::size_t r3e_page_offset(const R3eLayout& layout, std::string_view field) { return page_offset(layout, field); }

const DatagramLayout& r3e_datagram() {
    static const DatagramLayout layout = make_r3e_datagram();
    return layout;
}

void build_r3e_datagram(const R3eSample& page, const R3eLayout& layout, R3eDatagram& out) {
    std::byte* to = out.data();
    for (const auto& s : r3e_sources) {
        const std::byte* from = page.data() + offset_in(layout, s);
        if (s.page_type == ValueType::int32 && s.type == ValueType::float32)
            put_f32(to, float(get_i32(from)));
        else  // same width, same bits
            std::copy_n(from, size_of(s.type), to);
        to += size_of(s.type);
    }
}

R3eBridge::R3eBridge(std::string page_name)
    : Bridge(udp_port, Pace{Duration{0}, std::chrono::milliseconds(9), std::chrono::seconds(1)},
             SessionTexts{
                 "En attente d'RaceRoom Racing Experience...",
                 "Synchronisation avec RaceRoom Racing Experience REUSSIE!",
                 "Synchronisation avec RaceRoom Racing Experience REPRISE!",
                 "SYNC R3e",
                 "UserWarning : Waiting For r3e...",
                 "stop sync r3e",
             }),
      page_name_(std::move(page_name)) {}

void R3eBridge::close() noexcept { page_.reset(); }

void R3eBridge::release_source() { page_.reset(); }

Datagram R3eBridge::read() {
    unsupported_.clear();
    const auto now = std::chrono::steady_clock::now();
    if (!page_ || now >= reopen_at_) {
        // Never created here: the game owns its page. Opened afresh once a second, so that a
        // page the game has left (which our handle would keep alive) is noticed.
        page_.reset();
        page_ = platform::SharedMemory::open_existing(page_name_);
        reopen_at_ = now + std::chrono::seconds(1);
    }
    if (!page_ || page_->size() < r3e_sample_size) return {};
    // Only the part that holds the fields read.
    page_->read(0, sample_.data(), r3e_sample_size);
    const std::int32_t major = get_i32(sample_.data());
    const std::int32_t minor = get_i32(sample_.data() + 4);
    if (major == 0 || minor == 0) return {};  // the game publishes nothing
    const R3eLayout* layout = r3e_layout(sample_);
    if (!layout) {
        unsupported_ = std::to_string(major) + "." + std::to_string(minor);
        return {};
    }
    build_r3e_datagram(sample_, *layout, datagram_);
    return {datagram_.data(), datagram_.size()};
}

void R3eBridge::open(Worker&) { told_unsupported_ = false; }

void R3eBridge::waiting_cycle(Worker& worker) {
    Bridge::waiting_cycle(worker);
    if (unsupported_.empty() || told_unsupported_ || !worker.running()) return;
    worker.add_text_line("La version " + unsupported_ +
                         " de l'interface de RaceRoom Racing Experience n'est pas prise en charge.");
    told_unsupported_ = true;
}

}  // namespace sync

R3E_Func::R3E_Func()
    : SyncAdapter({
          "",
          "Pour RaceRoom Racing Experience, appuyez sur le bouton \"Synchroniser\".",
          "Bonne route :)",
          [] { return std::make_shared<sync::R3eBridge>(); },
      }) {}

namespace {

// The 64-bit program, and the 32-bit one of older installs.
const std::vector<std::string>& raceroom_process_names() {
    static const std::vector<std::string> names{"RRRE64.exe", "RRRE.exe"};
    return names;
}

}  // namespace

const GameUnit raceroom_unit{"r3e",   "R3E_Func", make_adapter<R3E_Func>, sync::udp_port, sync::r3e_datagram, nullptr,
                             nullptr, nullptr,    raceroom_process_names};

}  // namespace velmorane
