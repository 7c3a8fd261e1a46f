#include <gtest/gtest.h>

#include "core/games/hardware_settings/f1_packets.h"
#include "support/f1_standin.h"

namespace velmorane::sync::f1 {
namespace {

using testing::f1::Frame;
using testing::f1::game_event;
using testing::f1::game_packet;
using testing::f1::medium;
using testing::f1::milliseconds;
using testing::f1::Reader2019;
using testing::f1::small;
using testing::f1::value;

// What the translator makes of one datagram of the stand-in game.
struct Result {
    Outcome outcome;
    std::string packet;
};
Result run(Translator& t, const std::string& datagram) {
    const Outcome o = t.translate(reinterpret_cast<const std::byte*>(datagram.data()), datagram.size());
    return {o, o == Outcome::translated ? std::string(reinterpret_cast<const char*>(t.packet()), t.packet_size())
                                        : std::string()};
}

// The game's car that 2019 slot `slot` must hold.
int source(int slot, int player) { return player >= 20 && slot == 19 ? player : slot; }
int player_slot(int player) { return player >= 20 ? 19 : player; }

void expect_header(const Reader2019& r, int id, const Frame& f) {
    EXPECT_EQ(r.size(), testing::f1::size_2019(id));
    EXPECT_EQ(r.format(), 2019);
    EXPECT_EQ(r.at<std::uint8_t>(2), 1);  // the game's version, 1.18
    EXPECT_EQ(r.at<std::uint8_t>(3), 18);
    EXPECT_EQ(r.packet_version(), 1);
    EXPECT_EQ(r.id(), id);
    EXPECT_EQ(r.session(), f.session);
    EXPECT_EQ(r.time(), f.time);
    EXPECT_EQ(r.frame(), f.frame);
    EXPECT_EQ(r.player(), player_slot(f.player));
}

struct Case {
    int format;
    std::uint8_t player;
};

class EveryPacket : public ::testing::TestWithParam<Case> {};

// One frame of every packet type, in each format the games send, the player at 0, 19, 20, 21:
// value by value as F1 2019 lays it out, the player's car among the 20.
TEST_P(EveryPacket, TranslatedValueByValueThePlayerAmongTheTwenty) {
    Frame f;
    f.format = GetParam().format;
    f.player = GetParam().player;
    const int p = f.player;
    Translator t;

    // Motion: the cars, and the player's extras from the same packet or from Motion Ex.
    Result motion = run(t, game_packet(f, 0));
    if (f.format > 2022) {
        EXPECT_EQ(motion.outcome, Outcome::held);
        motion = run(t, game_packet(f, 13));
    }
    ASSERT_EQ(motion.outcome, Outcome::translated);
    {
        const Reader2019 r(motion.packet);
        expect_header(r, 0, f);
        for (int s = 0; s < 20; ++s) {
            SCOPED_TRACE(s);
            const int car = source(s, p);
            const std::size_t c = 23 + 60 * std::size_t(s);
            for (int k = 0; k < 6; ++k) EXPECT_EQ(r.at<float>(c + 4 * k), value(car, k, f.frame));
            for (int k = 0; k < 6; ++k) EXPECT_EQ(r.at<std::int16_t>(c + 24 + 2 * k), car * 100 + k);
            for (int k = 0; k < 6; ++k) EXPECT_EQ(r.at<float>(c + 36 + 4 * k), value(car, 10 + k, f.frame));
        }
        // Suspension, wheel speed and slip from 1223; local velocity to the wheels' angle from 1303.
        for (int k = 0; k < 30; ++k) EXPECT_EQ(r.at<float>(1223 + 4 * std::size_t(k)), value(p, 100 + k, f.frame));
    }

    // Session: 2019's fields, codes as 2019's.
    const Result session = run(t, game_packet(f, 1));
    ASSERT_EQ(session.outcome, Outcome::translated);
    {
        const Reader2019 r(session.packet);
        expect_header(r, 1, f);
        EXPECT_EQ(r.at<std::uint8_t>(23), 1);               // weather
        EXPECT_EQ(r.at<std::uint16_t>(27), 5303);           // track length
        EXPECT_EQ(r.at<std::uint8_t>(29), 12);              // time trial
        EXPECT_EQ(r.at<std::int8_t>(30), 13);               // Suzuka
        EXPECT_EQ(r.at<std::uint8_t>(39), player_slot(p));  // the car spectated
        EXPECT_EQ(r.at<std::uint8_t>(41), (18 % 5) + 1);    // marshal zones
        EXPECT_EQ(r.at<std::uint8_t>(147), 0);              // formation lap: none in 2019
        EXPECT_EQ(r.at<std::uint8_t>(148), (125 % 5) + 1);  // network game
    }

    // Lap Data: seconds, 2019's result codes.
    const Result lap = run(t, game_packet(f, 2));
    ASSERT_EQ(lap.outcome, Outcome::translated);
    {
        const Reader2019 r(lap.packet);
        expect_header(r, 2, f);
        const std::uint8_t results[] = {0, 1, 2, 3, 6, 4, 5, 6};
        for (int s = 0; s < 20; ++s) {
            SCOPED_TRACE(s);
            const int car = source(s, p);
            const std::size_t c = 23 + 41 * std::size_t(s);
            EXPECT_FLOAT_EQ(r.at<float>(c), milliseconds(car, 0) / 1000.0f);
            EXPECT_FLOAT_EQ(r.at<float>(c + 4), milliseconds(car, 1) / 1000.0f);
            EXPECT_EQ(r.at<float>(c + 8), 0.0f);
            EXPECT_FLOAT_EQ(r.at<float>(c + 12), (f.format == 2022 ? 0 : 60) + (20000 + car) / 1000.0f);
            EXPECT_FLOAT_EQ(r.at<float>(c + 16), (30000 + car) / 1000.0f);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(r.at<float>(c + 20 + 4 * k), value(car, 30 + k));
            EXPECT_EQ(r.at<std::uint8_t>(c + 32), car + 1);
            EXPECT_EQ(r.at<std::uint8_t>(c + 33), 3);
            EXPECT_EQ(r.at<std::uint8_t>(c + 34), 1);
            EXPECT_EQ(r.at<std::uint8_t>(c + 35), 2);
            EXPECT_EQ(r.at<std::uint8_t>(c + 36), 1);
            EXPECT_EQ(r.at<std::uint8_t>(c + 37), 5);
            EXPECT_EQ(r.at<std::uint8_t>(c + 38), 22 - car);
            EXPECT_EQ(r.at<std::uint8_t>(c + 39), 4);
            EXPECT_EQ(r.at<std::uint8_t>(c + 40), results[car % 8]);
        }
    }

    // Car Setups: the front and rear pressures.
    const Result setups = run(t, game_packet(f, 5));
    ASSERT_EQ(setups.outcome, Outcome::translated);
    {
        const Reader2019 r(setups.packet);
        expect_header(r, 5, f);
        for (int s = 0; s < 20; ++s) {
            SCOPED_TRACE(s);
            const int car = source(s, p);
            const std::size_t c = 23 + 41 * std::size_t(s);
            for (int k = 0; k < 4; ++k) EXPECT_EQ(r.at<std::uint8_t>(c + k), small(car, k));
            for (int k = 0; k < 4; ++k) EXPECT_EQ(r.at<float>(c + 4 + 4 * k), value(car, 40 + k));
            for (int k = 20; k < 28; ++k) EXPECT_EQ(r.at<std::uint8_t>(c + k), small(car, k));
            EXPECT_EQ(r.at<float>(c + 28), 22.5f + car);  // front: FL 22, FR 23
            EXPECT_EQ(r.at<float>(c + 32), 20.5f + car);  // rear: RL 20, RR 21
            EXPECT_EQ(r.at<std::uint8_t>(c + 36), small(car, 50));
            EXPECT_EQ(r.at<float>(c + 37), value(car, 51));
        }
    }

    // Car Telemetry, with the buttons of the Event packet before it.
    EXPECT_EQ(run(t, game_event(f, "BUTN", 0, 0, 0x12345)).outcome, Outcome::dropped);
    const Result telemetry = run(t, game_packet(f, 6));
    ASSERT_EQ(telemetry.outcome, Outcome::translated);
    {
        const Reader2019 r(telemetry.packet);
        expect_header(r, 6, f);
        for (int s = 0; s < 20; ++s) {
            SCOPED_TRACE(s);
            const int car = source(s, p);
            const std::size_t c = 23 + 66 * std::size_t(s);
            EXPECT_EQ(r.at<std::uint16_t>(c), medium(car, 0));
            EXPECT_EQ(r.at<float>(c + 2), value(car, 60));
            EXPECT_EQ(r.at<float>(c + 6), value(car, 61));
            EXPECT_EQ(r.at<float>(c + 10), value(car, 62));
            EXPECT_EQ(r.at<std::uint8_t>(c + 14), small(car, 63));
            EXPECT_EQ(r.at<std::int8_t>(c + 15), car % 10 - 1);
            EXPECT_EQ(r.at<std::uint16_t>(c + 16), medium(car, 64));
            EXPECT_EQ(r.at<std::uint8_t>(c + 18), 1);
            EXPECT_EQ(r.at<std::uint8_t>(c + 19), small(car, 65));
            for (int w = 0; w < 4; ++w) {
                EXPECT_EQ(r.at<std::uint16_t>(c + 20 + 2 * w), medium(car, 70 + w));
                EXPECT_EQ(r.at<std::uint16_t>(c + 28 + 2 * w), 200 + w);
                EXPECT_EQ(r.at<std::uint16_t>(c + 36 + 2 * w), 100 + w + car);
                EXPECT_EQ(r.at<float>(c + 46 + 4 * w), value(car, 80 + w));
                EXPECT_EQ(r.at<std::uint8_t>(c + 62 + w), w + 1);
            }
            EXPECT_EQ(r.at<std::uint16_t>(c + 44), medium(car, 90));
        }
        EXPECT_EQ(r.at<std::uint32_t>(1343), 0x2345u);  // the bits 2019 defines
    }

    // Car Status: ERS modes as 2019's, wear and damage 0.
    const Result status = run(t, game_packet(f, 7));
    ASSERT_EQ(status.outcome, Outcome::translated);
    {
        const Reader2019 r(status.packet);
        expect_header(r, 7, f);
        const std::uint8_t modes[] = {0, 2, 5, 4};
        for (int s = 0; s < 20; ++s) {
            SCOPED_TRACE(s);
            const int car = source(s, p);
            const std::size_t c = 23 + 56 * std::size_t(s);
            for (int k = 0; k < 5; ++k) EXPECT_EQ(r.at<std::uint8_t>(c + k), small(car, k));
            for (int k = 0; k < 3; ++k) EXPECT_EQ(r.at<float>(c + 5 + 4 * k), value(car, 110 + k));
            EXPECT_EQ(r.at<std::uint16_t>(c + 17), 12000);
            EXPECT_EQ(r.at<std::uint16_t>(c + 19), 4000);
            EXPECT_EQ(r.at<std::uint8_t>(c + 21), 8);
            EXPECT_EQ(r.at<std::uint8_t>(c + 22), 1);
            EXPECT_EQ(r.at<std::uint32_t>(c + 23), 0u);  // wear
            EXPECT_EQ(r.at<std::uint8_t>(c + 27), 17);
            EXPECT_EQ(r.at<std::uint8_t>(c + 28), 18);
            for (std::size_t k = 29; k < 38; ++k) EXPECT_EQ(r.at<std::uint8_t>(c + k), 0);  // damage
            EXPECT_EQ(r.at<std::int8_t>(c + 38), 2);
            EXPECT_EQ(r.at<float>(c + 39), value(car, 120));
            EXPECT_EQ(r.at<std::uint8_t>(c + 43), modes[car % 4]);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(r.at<float>(c + 44 + 4 * k), value(car, 121 + k));
        }
    }

    // Event: the player's fastest lap names the player's slot.
    const Result fastest = run(t, game_event(f, "FTLP", f.player, 83.5f));
    ASSERT_EQ(fastest.outcome, Outcome::translated);
    {
        const Reader2019 r(fastest.packet);
        expect_header(r, 3, f);
        EXPECT_EQ(r.b.substr(23, 4), "FTLP");
        EXPECT_EQ(r.at<std::uint8_t>(27), player_slot(p));
        EXPECT_EQ(r.at<float>(28), 83.5f);
    }
    // The car that gave its slot to the player has none left.
    EXPECT_EQ(run(t, game_event(f, "RTMT", 19)).outcome, p >= 20 ? Outcome::dropped : Outcome::translated);
    EXPECT_EQ(run(t, game_event(f, "OVTK", 3)).outcome, Outcome::dropped);  // no 2019 code

    // No 2019 counterpart: Participants, Car Damage, Session History.
    for (int id : {4, 10, 11}) EXPECT_EQ(run(t, game_packet(f, id)).outcome, Outcome::dropped) << id;
}

INSTANTIATE_TEST_SUITE_P(FormatsAndPlayers, EveryPacket,
                         ::testing::Values(Case{2022, 0}, Case{2022, 19}, Case{2022, 20}, Case{2022, 21},
                                           Case{2023, 21}, Case{2024, 0}, Case{2024, 19}, Case{2024, 20},
                                           Case{2024, 21}, Case{2025, 0}, Case{2025, 19}, Case{2025, 20},
                                           Case{2025, 21}),
                         [](const auto& info) {
                             return "format" + std::to_string(info.param.format) + "_player" +
                                    std::to_string(int(info.param.player));
                         });

Frame frame(std::uint32_t number, int format = 2025) {
    Frame f;
    f.format = format;
    f.frame = number;
    f.time = 0.25f * float(number);
    f.player = 3;
    return f;
}

// The halves of a frame's motion: in either order; a half lost drops its frame only; a half of
// another frame never pairs.
TEST(MotionPairs, BothHalvesOfOneFrameInEitherOrder) {
    Translator t;
    // Motion Ex first.
    EXPECT_EQ(run(t, game_packet(frame(1), 13)).outcome, Outcome::held);
    Result r = run(t, game_packet(frame(1), 0));
    ASSERT_EQ(r.outcome, Outcome::translated);
    EXPECT_EQ(Reader2019(r.packet).frame(), 1u);
    EXPECT_EQ(Reader2019(r.packet).at<float>(1223), value(3, 100, 1));

    // Frame 2's Motion Ex lost: nothing for frame 2, frame 3 whole.
    EXPECT_EQ(run(t, game_packet(frame(2), 0)).outcome, Outcome::held);
    EXPECT_EQ(run(t, game_packet(frame(3), 0)).outcome, Outcome::held);
    r = run(t, game_packet(frame(3), 13));
    ASSERT_EQ(r.outcome, Outcome::translated);
    EXPECT_EQ(Reader2019(r.packet).frame(), 3u);
    EXPECT_EQ(Reader2019(r.packet).at<float>(23), value(0, 0, 3));
    EXPECT_EQ(Reader2019(r.packet).at<float>(1303), value(3, 120, 3));

    // Frame 4's Motion lost: its Motion Ex does not pair with frame 5's Motion.
    EXPECT_EQ(run(t, game_packet(frame(4), 13)).outcome, Outcome::held);
    EXPECT_EQ(run(t, game_packet(frame(5), 0)).outcome, Outcome::held);
    r = run(t, game_packet(frame(5), 13));
    ASSERT_EQ(r.outcome, Outcome::translated);
    EXPECT_EQ(Reader2019(r.packet).frame(), 5u);
    EXPECT_EQ(Reader2019(r.packet).at<float>(1223), value(3, 100, 5));

    // Other packets between the halves change nothing.
    EXPECT_EQ(run(t, game_packet(frame(6), 0)).outcome, Outcome::held);
    EXPECT_EQ(run(t, game_packet(frame(6), 6)).outcome, Outcome::translated);
    EXPECT_EQ(run(t, game_packet(frame(6), 10)).outcome, Outcome::dropped);
    EXPECT_EQ(run(t, game_packet(frame(6), 13)).outcome, Outcome::translated);
}

// Datagrams the translator does not know: short, long, another format, another packet; never a
// packet for them, and what they were for the console.
TEST(UnknownDatagrams, NothingTranslatedAndSaidWhatTheyWere) {
    const std::string motion = game_packet(frame(1), 0);
    const std::string telemetry_2024 = game_packet(frame(1, 2024), 6);
    std::string season_pack = game_packet(frame(1), 6);
    season_pack.resize(1448);
    season_pack[0] = char(2026 & 0xFF);
    season_pack[1] = char(2026 >> 8);
    std::string unknown_id = game_packet(frame(1), 7);
    unknown_id[6] = char(20);
    const struct {
        std::string datagram;
        const char* said;
    } cases[] = {
        {"", "0 octets"},
        {std::string("\xE9\x07", 2), "format 2025, 2 octets"},
        {motion.substr(0, 28), "format 2025, 28 octets"},
        {motion.substr(0, 1000), "format 2025, paquet 0, 1000 octets"},
        {motion + '\0', "format 2025, paquet 0, 1350 octets"},
        {telemetry_2024.substr(0, 1347), "format 2024, paquet 6, 1347 octets"},
        {season_pack, "format 2026, 1448 octets"},
        {unknown_id, "format 2025, paquet 20, 1239 octets"},
    };
    Translator t;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        EXPECT_EQ(run(t, c.datagram).outcome, Outcome::unknown);
        EXPECT_EQ(t.unknown(), c.said);
    }
    // Known, without a 2019 counterpart: Time Trial (2024 on), Lap Positions (2025).
    std::string time_trial(101, '\0');
    time_trial.replace(0, 29, game_packet(frame(1), 6).substr(0, 29));
    time_trial[6] = char(14);
    EXPECT_EQ(run(t, time_trial).outcome, Outcome::dropped);
    // Still whole after them.
    EXPECT_EQ(run(t, game_packet(frame(1), 6)).outcome, Outcome::translated);
}

}  // namespace
}  // namespace velmorane::sync::f1
