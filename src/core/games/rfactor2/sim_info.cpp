/*
 * Turns the raw bytes of the plug-in's buffers into the player's motion, the game phase and a
 * verdict on whether the game runs. The constructor maps the buffers and looks for the game's
 * process; later calls copy what they need out of the maps. For the motion, the scoring buffer
 * gives the flagged car, its id leads to the telemetry entry, and vehicle_telemetry decodes that
 * entry. isRF2running asks the version check first and falls back on the process id, using a call
 * counter to space out the process look-ups. flagged_player leaves its copy of the scoring entries
 * in entries_, where telemetry_index then picks up the id.
 */
#include "core/games/rfactor2/sim_info.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/games/rfactor2/rfactor2.h"
#include "core/ipv4.h"
#include "core/sync/bytes.h"
#include "core/text.h"

namespace velmorane::sync {

namespace {

using platform::SharedMemory;

// --- Text of a byte field --------------------------------------------------------------------

// Windows-1252 decoded; none for the five bytes it leaves undefined.
std::optional<std::u32string> from_cp1252(std::string_view bytes) {
    // Indexed by byte minus 0x80; a 0 marks an undefined byte, which makes the whole decoding fail
    // below.
    static constexpr char16_t from_80_to_9f[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
    };
    std::u32string text;
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        // Outside 0x80 to 0x9F the byte is its own code point. The unsigned cast above matters:
        // where char is signed, 0xE9 would otherwise be negative.
        const char32_t c = b >= 0x80 && b <= 0x9F ? from_80_to_9f[b - 0x80] : b;
        if (c == 0) return std::nullopt;
        text += c;
    }
    return text;
}

// White space as Python's str.isspace() sees it.
bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

Rf2Vec3 vec3_at(const std::byte* p) { return {get_f64(p), get_f64(p + 8), get_f64(p + 16)}; }

// Works out at 3,060,000, the scale version_supported computes on.
constexpr std::uint64_t minimum_version = ((3 * 100 + 6) * 100 + 0) * 100 + 0;  // 3.6.0.0

}  // namespace

Rf2VehicleTelemetry vehicle_telemetry(const std::byte* record) {
    const auto at = [&](std::size_t offset) { return vec3_at(record + offset); };
    return {at(rf2::local_vel),
            at(rf2::local_accel),
            {at(rf2::ori), at(rf2::ori + rf2::vec3_size), at(rf2::ori + 2 * rf2::vec3_size)}};
}

// Pitch and roll divide by a square root, which is never negative, so they stay within a quarter
// turn either way; yaw takes two signed terms and covers the full turn. The identity matrix gives
// zero for all three, and r2 = (1, 0, 0) gives a yaw of pi/2.
Attitude attitude(const std::array<Rf2Vec3, 3>& ori) {
    const Rf2Vec3 &r0 = ori[0], &r1 = ori[1], &r2 = ori[2];
    return {
        std::atan2(-r1.z, std::sqrt(r0.z * r0.z + r2.z * r2.z)),
        std::atan2(r1.x, std::sqrt(r0.x * r0.x + r2.x * r2.x)),
        std::atan2(r2.x, r2.z),
    };
}

std::string field_text(const std::byte* bytes, std::size_t size) {
    std::string_view raw(reinterpret_cast<const char*>(bytes), size);
    // Without a NUL, find gives npos and the whole field is kept.
    raw = raw.substr(0, raw.find('\0'));
    // UTF-8, else Windows-1252, else UTF-8 without its ill-formed sequences (as Python's decoder
    // does with errors="ignore").
    auto text = decode_utf8(raw, Malformed::refuse);
    // A lone byte E9 is ill-formed UTF-8 and is taken here as U+00E9; E9 81 fails here too, 81
    // being undefined, and goes on to the last decoding.
    if (!text) text = from_cp1252(raw);
    if (!text) text = decode_utf8(raw, Malformed::drop);
    while (!text->empty() && is_space(text->back())) text->pop_back();
    return utf8_of(*text);
}

// A zero-filled Extended buffer yields an empty text, which has not four parts: a plug-in that has
// published nothing is thus unsupported.
bool version_supported(const std::string& text) {
    // Split at every full stop, as an address is.
    const auto parts = address_parts(text);
    if (parts.size() != 4) return false;
    std::uint64_t value = 0;
    for (const auto part : parts) {
        // The 32-bit limit on a part keeps the 64-bit sum far from overflow, at about 4.3e15 at
        // most.
        const auto number = decimal_value(part, 0xFFFFFFFFu);
        if (!number) return false;
        value = value * 100 + *number;
    }
    return value >= minimum_version;
}

// A name shorter than the game's is compared whole, and so cannot match.
bool names_the_game(const std::string& executable_name) {
    // The game's name begins the executable's: "rFactor2.exe.old" is the game too.
    for (const std::string& game : rfactor2_unit.process_names())
        if (same_without_case(std::string_view(executable_name).substr(0, game.size()), game)) return true;
    return false;
}

// --- The reader ------------------------------------------------------------------------------

SimInfoAPI::SimInfoAPI(const Rf2Buffers& buffers, ProcessView processes)
    : telemetry_(SharedMemory::open(buffers.telemetry, rf2::telemetry_size, SharedMemory::Access::read_write)),
      scoring_(SharedMemory::open(buffers.scoring, rf2::scoring_size, SharedMemory::Access::read_write)),
      extended_(SharedMemory::open_from(buffers.extended, rf2::extended_size_since_3_6, rf2::extended_size,
                                        SharedMemory::Access::read_write)),
      processes_(std::move(processes)),
      entries_(rf2::player_search * rf2::vehicle_scoring_size) {
    versionCheck();
    find_rf2_process();
}

bool SimInfoAPI::versionCheck() {
    std::array<std::byte, rf2::version_size + 1> field;  // mVersion, then is64bit
    extended_.read(rf2::version, field.data(), field.size());
    // The text is limited to version_size, so the is64bit byte read along with it never becomes
    // part of the version.
    return version_supported(field_text(field.data(), rf2::version_size)) && field.back() != std::byte{0};
}

void SimInfoAPI::find_rf2_process() { rf2_pid_ = processes_.find(names_the_game); }

// Between two checks the last verdict stands, held in rf2_running_. The counter lives across calls
// and is shared by both process branches.
bool SimInfoAPI::isRF2running(int find_counter, int found_counter) {
    int& calls = rf2_pid_counter_;
    // Zero means a check is due: starting at find_counter makes the next process branch act at
    // once. With the defaults, a search on call 1 leaves the counter at 1, and the next search
    // comes on call 201.
    if (calls == 0) calls = find_counter;
    if (isSharedMemoryAvailable()) {
        rf2_running_ = true;
    } else if (rf2_pid_) {
        if (calls >= found_counter) {
            calls = 0;
            const auto name = processes_.name(*rf2_pid_);
            if (!name) {
                // Returning here skips the increment, so the counter stays 0 and the next call
                // that needs the process searches the list again without waiting.
                rf2_pid_.reset();
                return false;
            }
            if (names_the_game(*name)) rf2_running_ = true;
        }
    } else if (calls >= find_counter) {
        calls = 0;
        // Finding an id does not yet count as running; the name check of a later call decides
        // that.
        find_rf2_process();
        rf2_running_ = false;
    }
    ++calls;
    return rf2_running_;
}

std::optional<std::size_t> SimInfoAPI::flagged_player() {
    // One read takes all the searched entries, so the flag and the id that telemetry_index reads
    // next come from the same copy.
    scoring_.read(rf2::scoring_vehicles, entries_.data(), entries_.size());
    for (std::size_t i = 0; i < rf2::player_search; ++i)
        if (entries_[i * rf2::vehicle_scoring_size + rf2::is_player] != std::byte{0}) return i;
    return std::nullopt;
}

std::size_t SimInfoAPI::player_index() { return flagged_player().value_or(rf2::player_search - 1); }

std::size_t SimInfoAPI::telemetry_index() {
    const auto player = flagged_player();
    if (!player) return rf2::player_search - 1;
    const std::int32_t id = get_i32(entries_.data() + *player * rf2::vehicle_scoring_size + rf2::vehicle_id);
    std::byte field[4];
    telemetry_.read(rf2::telemetry_count, field, sizeof field);
    const std::int32_t count = get_i32(field);
    // The count comes from the buffer: a negative one becomes 0 and a large one is cut to
    // vehicle_slots, which keeps the reads below inside the vehicle array.
    const std::size_t cars = count < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(count), rf2::vehicle_slots);
    for (std::size_t i = 0; i < cars; ++i) {
        telemetry_.read(rf2::telemetry_vehicles + i * rf2::vehicle_telemetry_size + rf2::vehicle_id, field,
                        sizeof field);
        // If the player is scoring entry 2 with id 7 and the telemetry ids run 4, 7, 9, the answer
        // is 1.
        if (get_i32(field) == id) return i;
    }
    return *player;
}

Rf2VehicleTelemetry SimInfoAPI::playersVehicleTelemetry() {
    // The record's motion only, placed where it lies in the record.
    std::array<std::byte, rf2::motion_end> record;
    const std::size_t entry = rf2::telemetry_vehicles + telemetry_index() * rf2::vehicle_telemetry_size;
    // Bytes of `record` ahead of local_vel stay uninitialised. If vehicle_telemetry is to decode a
    // field outside this range, widen the read first.
    telemetry_.read(entry + rf2::local_vel, record.data() + rf2::local_vel, rf2::motion_size);
    return vehicle_telemetry(record.data());
}

std::uint8_t SimInfoAPI::game_phase() const {
    std::byte phase;
    scoring_.read(rf2::game_phase, &phase, 1);
    return static_cast<std::uint8_t>(phase);
}

}  // namespace velmorane::sync
