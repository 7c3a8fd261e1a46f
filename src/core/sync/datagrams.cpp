#include "datagrams.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>

#include "bytes.h"

namespace velmorane::sync {

double read_value(const std::byte* bytes, const Field& field) {
    const std::byte* p = bytes + field.offset;
    switch (field.type) {
        case ValueType::int32: return get_i32(p);
        case ValueType::uint32: return get_u32(p);
        case ValueType::float32: return get_f32(p);
        case ValueType::float64: return get_f64(p);
    }
    return 0;
}

const Field* DatagramLayout::find(std::string_view name) const {
    for (const auto& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

namespace {

// Fields laid out back to back from offset 0.
class Packer {
public:
    void add(std::string name, ValueType type = ValueType::float32) {
        fields_.push_back({std::move(name), type, size_});
        size_ += size_of(type);
    }
    void add_each(const std::string& stem, std::initializer_list<const char*> suffixes,
                  ValueType type = ValueType::float32) {
        for (const char* s : suffixes) add(stem + s, type);
    }
    std::vector<Field> take(std::size_t expected_size) {
        if (size_ != expected_size) throw std::logic_error("datagram layout of the wrong size");
        return std::move(fields_);
    }

private:
    std::vector<Field> fields_;
    std::size_t size_ = 0;
};

DatagramLayout floats(const char* game, std::uint16_t port, std::initializer_list<const char*> names) {
    Packer p;
    for (const char* n : names) p.add(n);
    return {game, port, names.size() * 4, p.take(names.size() * 4)};
}

constexpr auto i32 = ValueType::int32;
constexpr std::initializer_list<const char*> wheels = {"FL", "FR", "RL", "RR"};
constexpr std::initializer_list<const char*> xyz = {"X", "Y", "Z"};
constexpr std::initializer_list<const char*> one_to_four = {"1", "2", "3", "4"};

// The physics page in page order. Every group of four values suffixed FL, FR, RL, RR is a
// group of wheel values that is scaled before sending.
std::vector<Field> make_acc_page() {
    Packer p;
    p.add("packetId", i32);
    p.add("throttle");
    p.add("brake");
    p.add("fuel");
    p.add("gear", i32);
    p.add("rpm", i32);
    p.add("steerAngle");
    p.add("speed");
    p.add_each("velocity", {"1", "2", "3"});
    p.add_each("accG", xyz);
    for (const char* group : {"wheelSlip", "wheelLoad", "wheelsPressure", "wheelAngularSpeed", "Tyrewear",
                              "tyreDirtyLevel", "TyreCoreTemp", "camberRAD", "suspensionTravel"})
        p.add_each(group, wheels);
    for (const char* name : {"drs", "tc1", "heading", "pitch", "roll", "cgHeight"}) p.add(name);
    p.add_each("carDamage", {"front", "rear", "left", "right", "centre"});
    p.add("numberOfTyresOut", i32);
    p.add("pitLimiterOn", i32);
    p.add("abs1");
    p.add("kersCharge");
    p.add("kersInput");
    p.add("automat", i32);
    p.add_each("rideHeight", {"front", "rear"});
    for (const char* name : {"turboBoost", "ballast", "airDensity", "airTemp", "roadTemp"}) p.add(name);
    p.add_each("localAngularVel", xyz);
    p.add("finalFF");
    p.add("performanceMeter");
    for (const char* name : {"engineBrake", "ersRecoveryLevel", "ersPowerLevel", "ersHeatCharging", "ersIsCharging"})
        p.add(name, i32);
    p.add("kersCurrentKJ");
    p.add("drsAvailable", i32);
    p.add("drsEnabled", i32);
    p.add_each("brakeTemp", wheels);
    p.add("clutch");
    p.add_each("tyreTempI", one_to_four);
    p.add_each("tyreTempM", one_to_four);
    p.add_each("tyreTempO", one_to_four);
    p.add("isAIControlled", i32);
    for (const char* stem : {"tyreContactPoint", "tyreContactNormal", "tyreContactHeading"})
        for (const char* wheel : wheels)
            p.add_each(std::string(stem) + wheel, xyz);
    p.add("brakeBias");
    p.add_each("localVelocity", xyz);
    p.add("P2PActivation", i32);
    p.add("P2PStatus", i32);
    p.add("currentMaxRpm");
    for (const char* stem : {"mz", "fx", "fy", "slipRatio", "slipAngle"}) p.add_each(stem, one_to_four);
    p.add("tcinAction", i32);
    p.add("absInAction", i32);
    p.add_each("suspensionDamage", one_to_four);
    p.add_each("tyreTemp", one_to_four);
    p.add("waterTemp");
    p.add_each("brakePressure", wheels);
    p.add("frontBrakeCompound", i32);
    p.add("rearBrakeCompound", i32);
    p.add_each("padLife", wheels);
    p.add_each("discLife", wheels);
    return p.take(acc_page_size);
}

bool is_wheel_value(const std::string& name) {
    if (name.size() < 3) return false;
    const std::string_view suffix(name.data() + name.size() - 2, 2);
    return suffix == "FL" || suffix == "FR" || suffix == "RL" || suffix == "RR";
}

// How one datagram value is made from the page.
struct AccStep {
    enum Kind : std::uint8_t { copy, from_int, scaled } kind;
    std::uint16_t page_offset;
};

struct AccTables {
    std::vector<Field> page = make_acc_page();
    DatagramLayout datagram;
    std::array<AccStep, acc_datagram_size / 4> steps{};

    AccTables() {
        std::vector<const Field*> sorted;
        for (const auto& f : page) sorted.push_back(&f);
        // Plain string comparison: the order of the bytes' ASCII codes.
        std::sort(sorted.begin(), sorted.end(), [](const Field* a, const Field* b) { return a->name < b->name; });
        datagram.game = "Assetto Corsa Competizione";
        datagram.port = 9996;
        datagram.size = acc_datagram_size;
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            const Field& source = *sorted[i];
            datagram.fields.push_back({source.name, ValueType::float32, 4 * i});
            const auto kind = source.type == ValueType::int32 ? AccStep::from_int
                              : is_wheel_value(source.name)   ? AccStep::scaled
                                                              : AccStep::copy;
            steps[i] = {kind, static_cast<std::uint16_t>(source.offset)};
        }
    }
};

const AccTables& acc_tables() {
    static const AccTables tables;
    return tables;
}

// One RaceRoom record field and where it comes from in the page.
struct R3eSource {
    const char* name;
    ValueType type;       // in the record
    ValueType page_type;  // in the page
    std::uint16_t page_offset;
};

constexpr ValueType u32 = ValueType::uint32, f32 = ValueType::float32, f64 = ValueType::float64;

constexpr R3eSource r3e_sources[] = {
    {"VersionMajor", u32, i32, 0},
    {"VersionMinor", u32, i32, 4},
    {"GamePaused", u32, i32, 16},
    {"GameInMenus", u32, i32, 20},
    {"GameInReplay", u32, i32, 24},
    {"GameUsingVr", u32, i32, 28},
    {"Throttle", f32, f32, 1436},  // ThrottleRaw
    {"Brake", f32, f32, 1444},     // BrakeRaw
    {"Clutch", f32, f32, 1452},    // ClutchRaw
    {"SteerInputRaw", f32, f32, 1456},
    {"SteerLockDegrees", f32, i32, 1460},
    {"Gear", u32, i32, 1352},
    {"EngineRps", f32, f32, 1340},
    {"MaxEngineRps", f32, f32, 1344},
    {"UpshiftRps", f32, f32, 1348},
    {"FuelLeft", f32, f32, 1400},
    {"FuelCapacity", f32, f32, 1404},
    {"FuelPerLap", f32, f32, 1408},
    {"EngineWaterTemp", f32, f32, 1412},
    {"EngineOilTemp", f32, f32, 1416},
    {"FuelPressure", f32, f32, 1420},
    {"EngineOilPressure", f32, f32, 1424},
    {"TurboPressure", f32, f32, 1428},
    {"TotalMass", f32, f32, 1396},
    {"CarSpeed", f32, f32, 1336},
    // The player block starts at 36; these offsets count from the page's start.
    {"PositionX", f64, f64, 48},
    {"PositionY", f64, f64, 56},
    {"PositionZ", f64, f64, 64},
    {"VelocityX", f64, f64, 72},
    {"VelocityY", f64, f64, 80},
    {"VelocityZ", f64, f64, 88},
    {"LocalVelocityX", f64, f64, 96},
    {"LocalVelocityY", f64, f64, 104},
    {"LocalVelocityZ", f64, f64, 112},
    {"AccelerationX", f64, f64, 120},
    {"AccelerationY", f64, f64, 128},
    {"AccelerationZ", f64, f64, 136},
    {"LocalAccelerationX", f64, f64, 144},
    {"LocalAccelerationY", f64, f64, 152},
    {"LocalAccelerationZ", f64, f64, 160},
    {"OrientationX", f64, f64, 168},
    {"OrientationY", f64, f64, 176},
    {"OrientationZ", f64, f64, 184},
    {"RotationX", f64, f64, 192},
    {"RotationY", f64, f64, 200},
    {"RotationZ", f64, f64, 208},
    {"AngularAccelerationX", f64, f64, 216},
    {"AngularAccelerationY", f64, f64, 224},
    {"AngularAccelerationZ", f64, f64, 232},
    {"AngularVelocityX", f64, f64, 240},
    {"AngularVelocityY", f64, f64, 248},
    {"AngularVelocityZ", f64, f64, 256},
    {"LocalAngularVelocityX", f64, f64, 264},
    {"LocalAngularVelocityY", f64, f64, 272},
    {"LocalAngularVelocityZ", f64, f64, 280},
    {"LocalGforceX", f64, f64, 288},
    {"LocalGforceY", f64, f64, 296},
    {"LocalGforceZ", f64, f64, 304},
};

constexpr bool r3e_sources_fit() {
    for (const auto& s : r3e_sources)
        if (s.page_offset + size_of(s.page_type) > r3e_sample_size) return false;
    return true;
}
static_assert(r3e_sources_fit(), "every RaceRoom field lies in the sample");

DatagramLayout make_r3e_datagram() {
    Packer p;
    for (const auto& s : r3e_sources) p.add(s.name, s.type);
    return {"RaceRoom Racing Experience", 17035, r3e_datagram_size, p.take(r3e_datagram_size)};
}

}  // namespace

// --- Assetto Corsa Competizione -------------------------------------------------------------

const std::vector<Field>& acc_page_fields() { return acc_tables().page; }

const DatagramLayout& acc_datagram() { return acc_tables().datagram; }

std::int32_t acc_packet_id(const AccPage& page) { return get_i32(page.data()); }

float scale_wheel_value(float value) {
    double scaled = double(value) / 360.0;
    if (scaled < 0) scaled = 0;
    return float(scaled);
}

void build_acc_datagram(const AccPage& page, AccDatagram& out) {
    const auto& steps = acc_tables().steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::byte* from = page.data() + steps[i].page_offset;
        std::byte* to = out.data() + 4 * i;
        switch (steps[i].kind) {
            case AccStep::copy: std::copy_n(from, 4, to); break;
            case AccStep::from_int: put_f32(to, float(get_i32(from))); break;
            case AccStep::scaled: put_f32(to, scale_wheel_value(get_f32(from))); break;
        }
    }
}

// --- RaceRoom -------------------------------------------------------------------------------

const DatagramLayout& r3e_datagram() {
    static const DatagramLayout layout = make_r3e_datagram();
    return layout;
}

void build_r3e_datagram(const R3eSample& page, R3eDatagram& out) {
    std::byte* to = out.data();
    for (const auto& s : r3e_sources) {
        const std::byte* from = page.data() + s.page_offset;
        if (s.page_type == ValueType::int32 && s.type == ValueType::float32)
            put_f32(to, float(get_i32(from)));
        else  // same width, same bits
            std::copy_n(from, size_of(s.type), to);
        to += size_of(s.type);
    }
}

bool r3e_has_data(const R3eDatagram& datagram) {
    return get_u32(datagram.data()) != 0 && get_u32(datagram.data() + 4) != 0;
}

// --- The other games' datagrams ---------------------------------------------------------------

const DatagramLayout& iracing_datagram() {
    static const DatagramLayout layout =
        floats("iRacing", 9996,
               {"Gear", "LatAccel", "LongAccel", "Pitch", "PitchRate", "Roll", "RollRate", "RPM", "Speed",
                "Throttle", "VelocityX", "VelocityY", "VelocityZ", "VertAccel", "Yaw", "YawRate"});
    return layout;
}

const DatagramLayout& fs_datagram() {
    static const DatagramLayout layout =
        floats("Flight Simulator 2020", 49000,
               {"PLANE_PITCH_DEGREES", "PLANE_BANK_DEGREES", "ACCELERATION_BODY_X", "ACCELERATION_BODY_Y",
                "ACCELERATION_BODY_Z"});
    return layout;
}

const DatagramLayout& rf2_datagram() {
    static const DatagramLayout layout =
        floats("rFactor2", 12617,
               {"mGamePhase", "pitch", "roll", "yaw", "mLocalAccel.z", "mLocalAccel.x", "mLocalAccel.y",
                "mLocalVel.x", "mLocalVel.y", "mLocalVel.z"});
    return layout;
}

const DatagramLayout* sent_datagram(std::uint16_t port, std::size_t size) {
    for (const DatagramLayout* layout :
         {&acc_datagram(), &iracing_datagram(), &r3e_datagram(), &fs_datagram(), &rf2_datagram()})
        if (layout->port == port && layout->size == size) return layout;
    return nullptr;
}

}  // namespace velmorane::sync
