#pragma once
// A stand-in F1 22 to F1 25 and an F1 2019 reader, written from the games' published UDP layouts
// (formats 2022 to 2025, and 2019), for the tests of the translation. Every value the stand-in
// writes is a function of the car, the field and the frame, so that the reader can tell which car
// landed in which slot.

#include <cstdint>
#include <cstring>
#include <string>

namespace velmorane::testing::f1 {

inline std::size_t header_size(int format) { return format == 2022 ? 24 : 29; }

// The sizes of the packets in each format, by id (0 where the format has none).
inline std::size_t packet_size(int format, int id) {
    static const std::size_t s2022[] = {1464, 632, 972, 40, 1257, 1102, 1347, 1058, 1015, 1191, 948, 1155, 0, 0};
    static const std::size_t s2023[] = {1349, 644, 1131, 45, 1306, 1107, 1352, 1239, 1020, 1218, 953, 1460, 231, 217};
    static const std::size_t s2024[] = {1349, 753, 1285, 45, 1350, 1133, 1352, 1239, 1020, 1306, 953, 1460, 231, 237};
    static const std::size_t s2025[] = {1349, 753, 1285, 45, 1284, 1133, 1352, 1239, 1042, 954, 1041, 1460, 231, 273};
    const std::size_t* table = format == 2022 ? s2022 : format == 2023 ? s2023 : format == 2024 ? s2024 : s2025;
    return id < 14 ? table[id] : 0;
}

// The 2019 sizes, by id.
inline std::size_t size_2019(int id) {
    static const std::size_t sizes[] = {1343, 149, 843, 32, 1104, 843, 1347, 1143};
    return sizes[id];
}

// Values the stand-in gives: exact in a float.
inline float value(int car, int field, std::uint32_t frame = 0) {
    return float(car * 256 + field) + float(frame % 1000) * 0.25f;
}
inline std::uint8_t small(int car, int field) { return std::uint8_t((car * 5 + field * 3) % 97 + 1); }
inline std::uint16_t medium(int car, int field) { return std::uint16_t(car * 1000 + field * 7 + 3); }
inline std::uint32_t milliseconds(int car, int field) { return std::uint32_t(60000 + car * 1250 + field * 17); }

class Bytes {
public:
    explicit Bytes(std::size_t size) : b(size, '\0') {}
    template <class T>
    void put(std::size_t at, T v) {
        std::memcpy(&b[at], &v, sizeof v);  // the tests run on little-endian machines
    }
    void put_text(std::size_t at, const char* text) { std::memcpy(&b[at], text, std::strlen(text)); }
    std::string b;
};

struct Frame {
    int format = 2025;
    std::uint8_t player = 0;
    std::uint32_t frame = 100;
    std::uint64_t session = 0x1122334455667788ull;
    float time = 12.5f;
};

// A packet of the stand-in game: id `id` of frame `f`, every field filled.
inline std::string game_packet(const Frame& f, int id) {
    const std::size_t size = packet_size(f.format, id);
    Bytes p(size);
    const bool old = f.format == 2022;
    const std::size_t h = header_size(f.format);
    p.put<std::uint16_t>(0, std::uint16_t(f.format));
    if (old) {
        p.put<std::uint8_t>(2, 1);  // game version 1.18
        p.put<std::uint8_t>(3, 18);
        p.put<std::uint8_t>(4, 1);
        p.put<std::uint8_t>(5, std::uint8_t(id));
        p.put<std::uint64_t>(6, f.session);
        p.put<float>(14, f.time);
        p.put<std::uint32_t>(18, f.frame);
        p.put<std::uint8_t>(22, f.player);
        p.put<std::uint8_t>(23, 255);
    } else {
        p.put<std::uint8_t>(2, std::uint8_t(f.format - 2000));
        p.put<std::uint8_t>(3, 1);
        p.put<std::uint8_t>(4, 18);
        p.put<std::uint8_t>(5, 1);
        p.put<std::uint8_t>(6, std::uint8_t(id));
        p.put<std::uint64_t>(7, f.session);
        p.put<float>(15, f.time);
        p.put<std::uint32_t>(19, f.frame);
        p.put<std::uint32_t>(23, f.frame + 5000);
        p.put<std::uint8_t>(27, f.player);
        p.put<std::uint8_t>(28, 255);
    }
    switch (id) {
        case 0:  // Motion
            for (int car = 0; car < 22; ++car) {
                const std::size_t c = h + 60 * std::size_t(car);
                for (int k = 0; k < 6; ++k) p.put<float>(c + 4 * k, value(car, k, f.frame));
                for (int k = 0; k < 6; ++k) p.put<std::int16_t>(c + 24 + 2 * k, std::int16_t(car * 100 + k));
                for (int k = 0; k < 6; ++k) p.put<float>(c + 36 + 4 * k, value(car, 10 + k, f.frame));
            }
            if (old)  // the player's extras: 30 floats from 1344
                for (int k = 0; k < 30; ++k) p.put<float>(1344 + 4 * k, value(f.player, 100 + k, f.frame));
            break;
        case 13: {  // Motion Ex: 2019's extras, and the newer values between them
            int k = 0;
            for (std::size_t at = 29; at < 109; at += 4) p.put<float>(at, value(f.player, 100 + k++, f.frame));
            for (std::size_t at = 109; at < 161; at += 4) p.put<float>(at, -1.0f);  // slip angle to COG height
            for (std::size_t at = 161; at < 201; at += 4) p.put<float>(at, value(f.player, 100 + k++, f.frame));
            for (std::size_t at = 201; at < size; at += 4) p.put<float>(at, -2.0f);
            break;
        }
        case 1:  // Session
            for (std::size_t k = 0; k < 126; ++k) p.put<std::uint8_t>(h + k, std::uint8_t(k % 5 + 1));
            p.put<std::uint16_t>(h + 4, 5303);                                     // track length
            p.put<std::uint8_t>(h + 6, std::uint8_t(f.format <= 2023 ? 13 : 18));  // time trial
            p.put<std::int8_t>(h + 7, 13);                                         // Suzuka
            p.put<std::uint8_t>(h + 8, 0);
            p.put<std::uint8_t>(h + 16, f.player);  // spectating the player
            p.put<std::uint8_t>(h + 124, 3);        // formation lap
            break;
        case 2: {  // Lap Data
            const std::size_t per_car = old ? 43 : f.format == 2023 ? 50 : 57;
            const std::size_t distance = old ? 12 : f.format == 2023 ? 18 : 20;
            for (int car = 0; car < 22; ++car) {
                const std::size_t c = h + per_car * std::size_t(car);
                p.put<std::uint32_t>(c, milliseconds(car, 0));
                p.put<std::uint32_t>(c + 4, milliseconds(car, 1));
                p.put<std::uint16_t>(c + 8, std::uint16_t(20000 + car));
                if (old) {
                    p.put<std::uint16_t>(c + 10, std::uint16_t(30000 + car));
                } else {
                    p.put<std::uint8_t>(c + 10, 1);
                    p.put<std::uint16_t>(c + 11, std::uint16_t(30000 + car));
                    p.put<std::uint8_t>(c + 13, 0);
                }
                p.put<float>(c + distance, value(car, 30));
                p.put<float>(c + distance + 4, value(car, 31));
                p.put<float>(c + distance + 8, value(car, 32));
                const std::size_t pos = distance + 12;
                p.put<std::uint8_t>(c + pos, std::uint8_t(car + 1));  // position
                p.put<std::uint8_t>(c + pos + 1, 3);                  // lap
                p.put<std::uint8_t>(c + pos + 2, 1);                  // pitting
                p.put<std::uint8_t>(c + pos + 3, 2);                  // pit stops (no 2019 field)
                p.put<std::uint8_t>(c + pos + 4, 2);                  // sector
                p.put<std::uint8_t>(c + pos + 5, 1);                  // invalid
                p.put<std::uint8_t>(c + pos + 6, 5);                  // penalties
                const std::size_t grid = old ? 34 : f.format == 2023 ? 41 : 43;
                p.put<std::uint8_t>(c + grid, std::uint8_t(22 - car));
                p.put<std::uint8_t>(c + grid + 1, 4);                      // on track
                p.put<std::uint8_t>(c + grid + 2, std::uint8_t(car % 8));  // every result code
            }
            break;
        }
        case 5: {  // Car Setups
            const std::size_t per_car = f.format >= 2024 ? 50 : 49;
            const std::size_t pressures = f.format >= 2024 ? 29 : 28;
            for (int car = 0; car < 22; ++car) {
                const std::size_t c = h + per_car * std::size_t(car);
                for (std::size_t k = 0; k < 4; ++k) p.put<std::uint8_t>(c + k, small(car, int(k)));
                for (std::size_t k = 0; k < 4; ++k) p.put<float>(c + 4 + 4 * k, value(car, 40 + int(k)));
                for (std::size_t k = 20; k < 28; ++k) p.put<std::uint8_t>(c + k, small(car, int(k)));
                if (f.format >= 2024) p.put<std::uint8_t>(c + 28, 77);
                for (std::size_t w = 0; w < 4; ++w) p.put<float>(c + pressures + 4 * w, 20.0f + float(w) + car);
                p.put<std::uint8_t>(c + pressures + 16, small(car, 50));
                p.put<float>(c + pressures + 17, value(car, 51));
            }
            break;
        }
        case 6:  // Car Telemetry
            for (int car = 0; car < 22; ++car) {
                const std::size_t c = h + 60 * std::size_t(car);
                p.put<std::uint16_t>(c, medium(car, 0));
                p.put<float>(c + 2, value(car, 60));
                p.put<float>(c + 6, value(car, 61));
                p.put<float>(c + 10, value(car, 62));
                p.put<std::uint8_t>(c + 14, small(car, 63));
                p.put<std::int8_t>(c + 15, std::int8_t(car % 10 - 1));
                p.put<std::uint16_t>(c + 16, medium(car, 64));
                p.put<std::uint8_t>(c + 18, 1);
                p.put<std::uint8_t>(c + 19, small(car, 65));
                p.put<std::uint16_t>(c + 20, 0xFFFF);  // rev lights' bits: no 2019 field
                for (std::size_t w = 0; w < 4; ++w) {
                    p.put<std::uint16_t>(c + 22 + 2 * w, medium(car, 70 + int(w)));
                    p.put<std::uint8_t>(c + 30 + w, std::uint8_t(200 + w));
                    p.put<std::uint8_t>(c + 34 + w, std::uint8_t(100 + w + car));
                    p.put<float>(c + 40 + 4 * w, value(car, 80 + int(w)));
                    p.put<std::uint8_t>(c + 56 + w, std::uint8_t(w + 1));
                }
                p.put<std::uint16_t>(c + 38, medium(car, 90));
            }
            break;
        case 7: {  // Car Status
            const std::size_t per_car = old ? 47 : 55;
            const std::size_t ers = old ? 29 : 37;
            for (int car = 0; car < 22; ++car) {
                const std::size_t c = h + per_car * std::size_t(car);
                for (std::size_t k = 0; k < 5; ++k) p.put<std::uint8_t>(c + k, small(car, int(k)));
                for (std::size_t k = 0; k < 3; ++k) p.put<float>(c + 5 + 4 * k, value(car, 110 + int(k)));
                p.put<std::uint16_t>(c + 17, 12000);
                p.put<std::uint16_t>(c + 19, 4000);
                p.put<std::uint8_t>(c + 21, 8);
                p.put<std::uint8_t>(c + 22, 1);
                p.put<std::uint16_t>(c + 23, 600);  // DRS distance: no 2019 field
                p.put<std::uint8_t>(c + 25, 17);
                p.put<std::uint8_t>(c + 26, 18);
                p.put<std::uint8_t>(c + 27, 9);  // tyre age: no 2019 field
                p.put<std::int8_t>(c + 28, 2);
                if (!old) {
                    p.put<float>(c + 29, 500000.0f);  // engine powers: no 2019 field
                    p.put<float>(c + 33, 120000.0f);
                }
                p.put<float>(c + ers, value(car, 120));
                p.put<std::uint8_t>(c + ers + 4, std::uint8_t(car % 4));
                for (std::size_t k = 0; k < 3; ++k) p.put<float>(c + ers + 5 + 4 * k, value(car, 121 + int(k)));
                p.put<std::uint8_t>(c + ers + 17, 0);
            }
            break;
        }
        default: break;  // Participants, Car Damage and the others: what they hold is not read
    }
    return p.b;
}

// An Event packet: `code`, then a car and a lap time, or (BUTN) the buttons.
inline std::string game_event(const Frame& f, const char* code, std::uint8_t car = 0, float lap_time = 0,
                              std::uint32_t buttons = 0) {
    std::string p = game_packet(f, 3);
    Bytes b(0);
    b.b = p;
    const std::size_t h = header_size(f.format);
    b.put_text(h, code);
    if (std::string(code) == "BUTN") {
        b.put<std::uint32_t>(h + 4, buttons);
    } else {
        b.put<std::uint8_t>(h + 4, car);
        b.put<float>(h + 5, lap_time);
    }
    return b.b;
}

// F1 2019's reader: values at the 2019 offsets.
class Reader2019 {
public:
    explicit Reader2019(std::string bytes) : b(std::move(bytes)) {}
    template <class T>
    T at(std::size_t offset) const {
        T v;
        std::memcpy(&v, &b[offset], sizeof v);
        return v;
    }
    std::uint16_t format() const { return at<std::uint16_t>(0); }
    std::uint8_t packet_version() const { return at<std::uint8_t>(4); }
    std::uint8_t id() const { return at<std::uint8_t>(5); }
    std::uint64_t session() const { return at<std::uint64_t>(6); }
    float time() const { return at<float>(14); }
    std::uint32_t frame() const { return at<std::uint32_t>(18); }
    std::uint8_t player() const { return at<std::uint8_t>(22); }
    std::size_t size() const { return b.size(); }

    const std::string b;
};

}  // namespace velmorane::testing::f1
