#include "core/games/acc/acc.h"

#include <algorithm>
#include <initializer_list>

#include "core/sync/bytes.h"

namespace velmorane {

namespace {

// The tag as the diagnostics write it in capitals ("acc": "ACC").
std::string upper_case(std::string tag) {
    for (char& c : tag)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return tag;
}

}  // namespace

namespace sync {

namespace {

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
        for (const char* wheel : wheels) p.add_each(std::string(stem) + wheel, xyz);
    p.add("brakeBias");
    p.add_each("localVelocity", xyz);
    p.add("P2PActivation", i32);
    p.add("P2PStatus", i32);
    p.add("currentMaxRpm", i32);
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
        datagram.size = acc_datagram_size;
        datagram.shown = {"packetId", "gear", "rpm", "speed", "steerAngle", "heading", "pitch", "roll"};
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

}  // namespace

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

SessionTexts acc_family_texts(const std::string& game_name, const std::string& tag) {
    return {
        "En attente d'" + game_name + "...",
        "Synchronisation avec " + game_name + " REUSSIE!",
        "Synchronisation avec " + game_name + " REPRISE!",
        "SYNC " + upper_case(tag),
        "Waiting For " + game_name + "...",
        "stop sync " + tag,
    };
}

AccBridge::AccBridge(std::string page_name, std::size_t least_page_size, SessionTexts texts)
    : Bridge(acc_udp_port, Pace{Duration{0}, std::chrono::milliseconds(5), std::chrono::seconds(1)}, std::move(texts)),
      page_name_(std::move(page_name)),
      least_page_size_(std::max(least_page_size, sizeof(std::int32_t))) {}

void AccBridge::close() noexcept { page_.reset(); }

void AccBridge::release_source() { page_.reset(); }

std::optional<platform::SharedMemory> AccBridge::open_page() {
    return platform::SharedMemory::open_existing(page_name_);
}

Datagram AccBridge::read() {
    if (page_ && !keep_page()) page_.reset();
    if (!page_) {
        // Never created here: the game owns its page. Absent, or not yet the size the game
        // gives it: the game publishes nothing.
        page_ = open_page();
        if (!page_ || page_->size() < least_page_size_) return {};
    }
    const std::size_t held = std::min(page_->size(), acc_page_size);
    page_->read(0, sample_.data(), held);
    std::fill(sample_.begin() + held, sample_.end(), std::byte{0});
    if (acc_packet_id(sample_) == 0) return {};
    build_acc_datagram(sample_, datagram_);
    finish(datagram_);
    return {datagram_.data(), datagram_.size()};
}

}  // namespace sync

sync::SyncAdapter::Description acc_family_adapter(const std::string& game_name, const std::string& tag,
                                                  std::function<std::shared_ptr<sync::Bridge>()> make_bridge) {
    return {
        "INIT " + upper_case(tag) + " FUNC",
        "Pour " + game_name + ", appuyez sur le bouton \"Synchroniser\".",
        "Bonne route :)",
        std::move(make_bridge),
    };
}

ACC_Func::ACC_Func()
    : SyncAdapter(acc_family_adapter("Assetto Corsa Competizione", "acc",
                                     [] { return std::make_shared<sync::AccBridge>(); })) {}

namespace {

const std::vector<std::string>& acc_process_names() {
    static const std::vector<std::string> names{"AC2-Win64-Shipping.exe"};
    return names;
}

}  // namespace

const GameUnit acc_unit{"acc",   "ACC_Func", make_adapter<ACC_Func>, sync::acc_udp_port, sync::acc_datagram, nullptr,
                        nullptr, nullptr,    acc_process_names};

}  // namespace velmorane
