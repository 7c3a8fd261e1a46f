#pragma once
// F1 22 to F1 25 in the UDP format of F1 2019, which the simulator reads on port 20777.
//
// The games send, in format 2022 (F1 22, F1 23, F1 24), 2023 (F1 23 to F1 25), 2024 (F1 24, F1 25)
// or 2025 (F1 25), packets whose ids 0 to 7 have a counterpart in format 2019. The translator
// turns each datagram of the game into that counterpart, field by field:
//
//   Motion         every car's block as it is; the player's extras from the same packet (2022)
//                  or from the Motion Ex packet (id 13) of the same frame (2023 on): the 2019
//                  packet goes once both halves of a frame are in, in either order
//   Session        its first fields, whose order is 2019's; codes 2019 does not have as 2019's
//                  nearest (races 2 and 3 as race 2, formulas as generic F1, tracks as unknown)
//   Lap Data       times in milliseconds as seconds; result codes as 2019's; no best lap (0)
//   Event          2019's nine codes only; "BUTN" keeps the buttons for Car Telemetry
//   Car Setups     the four tyre pressures as 2019's front and rear pair (their means)
//   Car Telemetry  tyre temperatures widened, the buttons of the last "BUTN"
//   Car Status     ERS modes as 2019's; wear and damage (another packet now) as 0
//
// Arrays hold 20 cars in 2019 and 22 since: cars 20 and 21 are left out, except the player's,
// which takes slot 19 in every packet of a frame (the car of slot 19 is left out then).
// Participants is not translated: its newer per-car layout is not one this program knows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace velmorane::sync::f1 {

enum PacketId : std::uint8_t {
    motion = 0,
    session = 1,
    lap_data = 2,
    event = 3,
    participants = 4,
    car_setups = 5,
    car_telemetry = 6,
    car_status = 7,
    motion_ex = 13,
};

// Sizes in format 2019 (bytes), by packet id.
constexpr std::size_t header_2019 = 23;
constexpr std::size_t cars_2019 = 20;
constexpr std::size_t sizes_2019[] = {1343, 149, 843, 32, 1104, 843, 1347, 1143};
constexpr std::size_t largest_2019 = 1347;

// What became of one datagram of the game.
enum class Outcome {
    translated,  // packet() holds its 2019 counterpart
    held,        // half of a frame's motion, kept until the other half comes
    dropped,     // a packet of a known format with no 2019 counterpart
    unknown,     // not a packet of a format this program reads, or not of its size
};

class Translator {
public:
    Outcome translate(const std::byte* data, std::size_t size);

    // The last translation.
    const std::byte* packet() const { return out_.data(); }
    std::size_t packet_size() const { return out_size_; }

    // What the last unknown datagram was, for the console: "format 2026, paquet 0, 1325 octets".
    const std::string& unknown() const { return unknown_; }

    // Where a format keeps what the translation reads.
    struct Layout;

private:
    Outcome translate_motion(const Layout& layout, const std::byte* in);
    // The 2019 Motion from the game's cars and the player's extras: the 80 bytes of suspension
    // to wheel slip, and the 40 of local velocity to the front wheels' angle.
    void build_motion(const Layout& layout, const std::byte* motion, const std::byte* wheels, const std::byte* body);

    std::array<std::byte, largest_2019> out_{};
    std::size_t out_size_ = 0;
    std::string unknown_;
    std::uint32_t buttons_ = 0;  // of the last "BUTN"

    // The halves of a frame's motion (formats 2023 on), until both are in.
    struct Held {
        std::array<std::byte, 1349> motion{};
        std::array<std::byte, 273> extras{};
        bool has_motion = false, has_extras = false;
        const Layout* layout = nullptr;
    } held_;
};

}  // namespace velmorane::sync::f1
