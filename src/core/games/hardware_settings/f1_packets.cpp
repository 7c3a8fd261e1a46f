#include "core/games/hardware_settings/f1_packets.h"

#include <algorithm>
#include <cstring>

#include "core/sync/bytes.h"

namespace velmorane::sync::f1 {

// Where a format keeps what the translation reads. Offsets in bytes; per-car offsets from the
// start of the car's block.
struct Translator::Layout {
    std::uint16_t format;
    std::size_t header;     // its size; the cars' arrays follow it
    std::size_t major;      // m_gameMajorVersion, m_gameMinorVersion after it
    std::size_t packet_id;  // m_packetVersion just before it
    std::size_t session;    // m_sessionUID (8), m_sessionTime (4), m_frameIdentifier (4)
    std::size_t player;     // m_playerCarIndex
    std::size_t sizes[14];  // by packet id; 0: none in this format
    // Lap Data, per car: m_lapDistance (m_totalDistance, m_safetyCarDelta after it), the
    // sectors' minutes (none before 2023), m_carPosition, m_gridPosition.
    std::size_t lap_car, lap_distance, sector1_minutes, sector2_ms, sector2_minutes, lap_position, lap_grid;
    std::size_t setups_car, tyre_pressures;  // Car Setups, per car: RL, RR, FL, FR, then ballast, fuel
    std::size_t status_car, ers_store;       // Car Status, per car: m_ersStoreEnergy, the ERS block after it
    bool sprint_codes;                       // session types of 2024 on: sprint shootouts, race at 15
};

namespace {

constexpr std::size_t none = 0;
constexpr std::size_t cars = 22;

// clang-format off
// format, header, major, packet id, session, player;
//   sizes by packet id;
//   lap car, lap distance, sector 1 minutes, sector 2 ms, sector 2 minutes, lap position, lap grid,
//   setups car, tyre pressures, status car, ERS store, sprint codes
constexpr Translator::Layout layouts[] = {
    {2022,   24,    2,    5,    6,   22,
     {1464,  632,  972,   40, 1257, 1102, 1347, 1058, 1015, 1191,  948, 1155,    0,    0},
       43,   12, none,   10, none,   24,   34,   49,   28,   47,   29, false},
    {2023,   29,    3,    6,    7,   27,
     {1349,  644, 1131,   45, 1306, 1107, 1352, 1239, 1020, 1218,  953, 1460,  231,  217},
       50,   18,   10,   11,   13,   30,   41,   49,   28,   55,   37, false},
    {2024,   29,    3,    6,    7,   27,
     {1349,  753, 1285,   45, 1350, 1133, 1352, 1239, 1020, 1306,  953, 1460,  231,  237},
       57,   20,   10,   11,   13,   32,   43,   50,   29,   55,   37, true},
    {2025,   29,    3,    6,    7,   27,
     {1349,  753, 1285,   45, 1284, 1133, 1352, 1239, 1042,  954, 1041, 1460,  231,  273},
       57,   20,   10,   11,   13,   32,   43,   50,   29,   55,   37, true},
};
// clang-format on
// Ids 14 (Time Trial) and 15 (Lap Positions) exist, without a 2019 counterpart.
constexpr std::size_t later_sizes[][2] = {{0, 0}, {0, 0}, {101, 0}, {101, 1131}};

const Translator::Layout* layout_of(std::uint16_t format) {
    for (const auto& layout : layouts)
        if (layout.format == format) return &layout;
    return nullptr;
}

std::uint16_t get_u16(const std::byte* p) { return std::uint16_t(std::uint16_t(p[0]) | std::uint16_t(p[1]) << 8); }
void put_u16(std::byte* p, std::uint16_t v) {
    p[0] = std::byte(v);
    p[1] = std::byte(v >> 8);
}
std::uint8_t get_u8(const std::byte* p) { return std::uint8_t(*p); }
void put_u8(std::byte* p, std::uint8_t v) { *p = std::byte(v); }

// The cars of a frame in 2019's 20 slots: the player's car, when the game puts it at 20 or 21,
// in slot 19.
struct Slots {
    std::uint8_t player;

    // The game's car in 2019 slot `slot`.
    std::size_t source(std::size_t slot) const { return player >= 20 && player < cars && slot == 19 ? player : slot; }
    // The 2019 slot of the game's car `index`; 20 or more where it has none. 255 stays 255.
    std::uint8_t slot(std::uint8_t index) const {
        if (player < 20 || player >= cars) return index;
        if (index == player) return 19;
        if (index == 19) return player;
        return index;
    }
};

// F1 2019's header of packet `id` from the game's header `in`: format 2019, version 1 of every
// packet, the game's version, session and frame, the player's 2019 slot. The frame's slots.
Slots put_header_2019(const Translator::Layout& L, const std::byte* in, std::uint8_t id, std::byte* out) {
    put_u16(out, 2019);
    std::memcpy(out + 2, in + L.major, 2);
    put_u8(out + 4, 1);
    put_u8(out + 5, id);
    std::memcpy(out + 6, in + L.session, 16);
    const Slots slots{get_u8(in + L.player)};
    put_u8(out + 22, slots.slot(slots.player));
    return slots;
}

}  // namespace

Outcome Translator::translate(const std::byte* in, std::size_t size) {
    out_size_ = 0;
    const std::uint16_t format = size >= 2 ? get_u16(in) : 0;
    const Layout* layout = size >= 2 ? layout_of(format) : nullptr;
    const Layout* found = layout && size >= layout->header ? layout : nullptr;
    const std::uint8_t id = found ? get_u8(in + found->packet_id) : 0xFF;
    const auto known_size = [&] {
        if (!found) return false;
        if (id < std::size(found->sizes)) return found->sizes[id] != 0 && found->sizes[id] == size;
        if (id == 14 || id == 15) return later_sizes[found - layouts][id - 14] == size;
        return false;
    };
    if (!known_size()) {
        unknown_ = (size >= 2 ? "format " + std::to_string(format) + ", " : std::string()) +
                   (found ? "paquet " + std::to_string(id) + ", " : std::string()) + std::to_string(size) + " octets";
        return Outcome::unknown;
    }
    const Layout& L = *found;
    if (id == motion || id == motion_ex) return translate_motion(L, in);
    if (id > car_status || id == participants) return Outcome::dropped;

    std::byte* out = out_.data();
    std::memset(out, 0, sizes_2019[id]);
    const Slots slots = put_header_2019(L, in, id, out);
    const std::byte* body = in + L.header;
    std::byte* to = out + header_2019;

    switch (id) {
        case session: {
            // Weather to m_networkGame: 2019's order and types in every format.
            std::memcpy(to, body, 126);
            std::uint8_t type = get_u8(to + 6);
            if (L.sprint_codes)
                type = type <= 9 ? type : type == 15 ? 10 : type == 16 || type == 17 ? 11 : type == 18 ? 12 : 0;
            else
                type = type <= 11 ? type : type == 12 ? 11 : type == 13 ? 12 : 0;
            put_u8(to + 6, type);
            const std::int8_t track = std::int8_t(get_u8(to + 7));
            if (track > 24) put_u8(to + 7, std::uint8_t(-1));
            const std::uint8_t formula = get_u8(to + 8);
            if (formula > 3) put_u8(to + 8, formula == 7 ? 2 : 3);  // F2 2021 as F2, the others as generic F1
            const std::uint8_t spectated = slots.slot(get_u8(to + 16));
            put_u8(to + 16, spectated < 20 || spectated == 255 ? spectated : 255);
            if (get_u8(to + 124) > 2) put_u8(to + 124, 0);  // the formation lap
            break;
        }
        case lap_data:
            for (std::size_t i = 0; i < cars_2019; ++i) {
                const std::byte* car = body + slots.source(i) * L.lap_car;
                std::byte* c = to + i * 41;
                const auto seconds = [](std::uint32_t ms) { return float(double(ms) / 1000.0); };
                const auto sector = [&](std::size_t ms, std::size_t minutes) {
                    const double m = minutes == none ? 0.0 : get_u8(car + minutes);
                    return float(m * 60.0 + get_u16(car + ms) / 1000.0);
                };
                put_f32(c + 0, seconds(get_u32(car + 0)));
                put_f32(c + 4, seconds(get_u32(car + 4)));
                // 8: the best lap time is no longer in Lap Data.
                put_f32(c + 12, sector(8, L.sector1_minutes));
                put_f32(c + 16, sector(L.sector2_ms, L.sector2_minutes));
                std::memcpy(c + 20, car + L.lap_distance, 12);     // lap and total distance, safety car delta
                std::memcpy(c + 32, car + L.lap_position, 3);      // position, lap number, pit status
                std::memcpy(c + 35, car + L.lap_position + 4, 3);  // sector, invalid lap, penalties
                std::memcpy(c + 38, car + L.lap_grid, 2);          // grid position, driver status
                static constexpr std::uint8_t results[] = {0, 1, 2, 3, 6, 4, 5, 6};
                const std::uint8_t result = get_u8(car + L.lap_grid + 2);
                put_u8(c + 40, result < std::size(results) ? results[result] : 0);
            }
            break;
        case event: {
            const std::byte* code = body;
            if (std::memcmp(code, "BUTN", 4) == 0) {
                buttons_ = get_u32(body + 4);
                return Outcome::dropped;
            }
            static const char* const codes_2019[] = {"SSTA", "SEND", "FTLP", "RTMT", "DRSE",
                                                     "DRSD", "TMPT", "CHQF", "RCWN"};
            const bool known = std::any_of(std::begin(codes_2019), std::end(codes_2019),
                                           [&](const char* c) { return std::memcmp(code, c, 4) == 0; });
            if (!known) return Outcome::dropped;
            std::memcpy(to, body, 9);
            const bool names_car = std::memcmp(code, "FTLP", 4) == 0 || std::memcmp(code, "RTMT", 4) == 0 ||
                                   std::memcmp(code, "TMPT", 4) == 0 || std::memcmp(code, "RCWN", 4) == 0;
            if (names_car) {
                const std::uint8_t car = slots.slot(get_u8(body + 4));
                if (car >= 20) return Outcome::dropped;  // a car 2019 has no slot for
                put_u8(to + 4, car);
            }
            if (std::memcmp(code, "FTLP", 4) != 0) std::memset(to + 5, 0, 4);
            break;
        }
        case car_setups:
            for (std::size_t i = 0; i < cars_2019; ++i) {
                const std::byte* car = body + slots.source(i) * L.setups_car;
                std::byte* c = to + i * 41;
                std::memcpy(c, car, 28);
                const std::byte* p = car + L.tyre_pressures;
                put_f32(c + 28, (get_f32(p + 8) + get_f32(p + 12)) / 2);  // front: FL, FR
                put_f32(c + 32, (get_f32(p + 0) + get_f32(p + 4)) / 2);   // rear: RL, RR
                std::memcpy(c + 36, p + 16, 5);                           // ballast, fuel load
            }
            break;
        case car_telemetry:
            for (std::size_t i = 0; i < cars_2019; ++i) {
                const std::byte* car = body + slots.source(i) * 60;
                std::byte* c = to + i * 66;
                std::memcpy(c, car, 20);           // speed to rev lights
                std::memcpy(c + 20, car + 22, 8);  // brake temperatures
                for (std::size_t w = 0; w < 4; ++w) {
                    put_u16(c + 28 + 2 * w, get_u8(car + 30 + w));
                    put_u16(c + 36 + 2 * w, get_u8(car + 34 + w));
                }
                std::memcpy(c + 44, car + 38, 22);  // engine temperature, tyre pressures, surfaces
            }
            put_u32(to + cars_2019 * 66, buttons_ & 0x7FFF);
            break;
        case car_status:
            for (std::size_t i = 0; i < cars_2019; ++i) {
                const std::byte* car = body + slots.source(i) * L.status_car;
                std::byte* c = to + i * 56;
                std::memcpy(c, car, 23);           // traction control to DRS allowed
                std::memcpy(c + 27, car + 25, 2);  // compounds
                // 23, 29 to 37: wear and damage, in another packet now.
                std::memcpy(c + 38, car + 28, 1);           // FIA flags
                std::memcpy(c + 39, car + L.ers_store, 4);  // ERS store
                static constexpr std::uint8_t modes[] = {0, 2, 5, 4};
                const std::uint8_t mode = get_u8(car + L.ers_store + 4);
                put_u8(c + 43, mode < std::size(modes) ? modes[mode] : 0);
                std::memcpy(c + 44, car + L.ers_store + 5, 12);  // harvested and deployed this lap
            }
            break;
        default: return Outcome::dropped;
    }
    out_size_ = sizes_2019[id];
    return Outcome::translated;
}

Outcome Translator::translate_motion(const Layout& L, const std::byte* in) {
    if (L.format == 2022) {
        // The player's extras follow the cars, in 2019's order.
        held_ = {};
        build_motion(L, in, in + L.header + cars * 60, in + L.header + cars * 60 + 80);
        return Outcome::translated;
    }
    // A half of another frame, or of another format, than the one held: the held one is dropped.
    const auto same_frame = [&](const std::byte* other) {
        return held_.layout == &L && std::memcmp(other + L.session, in + L.session, 16) == 0;
    };
    const bool keep =
        (held_.has_motion && same_frame(held_.motion.data())) || (held_.has_extras && same_frame(held_.extras.data()));
    if (!keep) held_ = {};
    held_.layout = &L;
    if (get_u8(in + L.packet_id) == motion) {
        std::memcpy(held_.motion.data(), in, L.sizes[motion]);
        held_.has_motion = true;
    } else {
        std::memcpy(held_.extras.data(), in, L.sizes[motion_ex]);
        held_.has_extras = true;
    }
    if (!held_.has_motion || !held_.has_extras) return Outcome::held;
    // Motion Ex: suspension to wheel slip ratio at 29, local velocity to front wheels' angle at 161.
    build_motion(L, held_.motion.data(), held_.extras.data() + 29, held_.extras.data() + 161);
    held_ = {};
    return Outcome::translated;
}

void Translator::build_motion(const Layout& L, const std::byte* in, const std::byte* wheels, const std::byte* body) {
    std::byte* out = out_.data();
    const Slots slots = put_header_2019(L, in, motion, out);
    for (std::size_t i = 0; i < cars_2019; ++i)
        std::memcpy(out + header_2019 + i * 60, in + L.header + slots.source(i) * 60, 60);
    std::byte* extras = out + header_2019 + cars_2019 * 60;
    std::memcpy(extras, wheels, 80);     // suspension position, velocity, acceleration, wheel speed, slip
    std::memcpy(extras + 80, body, 40);  // local velocity, angular velocity and acceleration, wheels' angle
    out_size_ = sizes_2019[motion];
}

}  // namespace velmorane::sync::f1
