/*
 * Checks how Competizione's physics page becomes the 772-byte datagram, first as plain data and
 * then through a live bridge and session. The page keeps the game's own order and mixes int32 with
 * float32, whereas the datagram is 193 floats sorted by name, so the tests pair page offsets with
 * datagram indices. The early tests run the builder on pages held in ordinary memory. The later
 * ones share a named page with the bridge and use packetId as the switch: zero means there is
 * nothing to send. The session test adds the status lines and the UDP traffic that follow from
 * that switch.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "core/games/acc/acc.h"
#include "core/sync/bytes.h"
#include "support/sync_test_support.h"

namespace velmorane::sync {
namespace {

using namespace std::chrono_literals;
using testing::bytes;
using testing::bytes_at;
using testing::count;
using testing::FakeHost;
using testing::GamePage;
using testing::receive;
using testing::wait_until;

// Compares floats by their bit pattern, because == treats -0.0 and 0.0 as equal and never matches
// NaN. The copy through memcpy avoids the undefined behaviour of reading a float through an
// integer pointer.
std::uint32_t bits(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

// The index counts values, not bytes: index 81 reads the four bytes from 324 on.
float acc_value(const AccDatagram& d, std::size_t index) { return get_f32(d.data() + 4 * index); }

// --- The page and the datagram ----------------------------------------------------------------

TEST(AccPage, FieldsSitAtTheirOffsetsWithTheirTypes) {
    // With 193 fields of four bytes, the last one, discLifeRR, starts at 768 and the page's values
    // end at 772.
    const auto& fields = acc_page_fields();
    ASSERT_EQ(fields.size(), 193u);
    struct Case {
        const char* name;
        std::size_t offset;
        ValueType type;
    };
    // A sample of the page rather than the whole of it. The type matters as much as the offset,
    // since an int32 read as a float would give a meaningless tiny number instead of, say, gear 3.
    const Case cases[] = {
        {"packetId", 0, ValueType::int32},
        {"gear", 16, ValueType::int32},
        {"rpm", 20, ValueType::int32},
        {"velocity1", 32, ValueType::float32},
        {"accGZ", 52, ValueType::float32},
        {"wheelLoadFL", 72, ValueType::float32},
        {"wheelAngularSpeedRR", 116, ValueType::float32},
        {"suspensionTravelRR", 196, ValueType::float32},
        {"heading", 208, ValueType::float32},
        {"pitch", 212, ValueType::float32},
        {"roll", 216, ValueType::float32},
        {"carDamagefront", 224, ValueType::float32},
        {"carDamagecentre", 240, ValueType::float32},
        {"numberOfTyresOut", 244, ValueType::int32},
        {"automat", 264, ValueType::int32},
        {"finalFF", 308, ValueType::float32},
        {"ersIsCharging", 332, ValueType::int32},
        {"drsEnabled", 344, ValueType::int32},
        {"clutch", 364, ValueType::float32},
        {"isAIControlled", 416, ValueType::int32},
        {"tyreContactPointFLX", 420, ValueType::float32},
        {"tyreContactHeadingRRZ", 560, ValueType::float32},
        {"brakeBias", 564, ValueType::float32},
        {"P2PActivation", 580, ValueType::int32},
        {"currentMaxRpm", 588, ValueType::int32},
        {"slipAngle4", 668, ValueType::float32},
        {"absInAction", 676, ValueType::int32},
        {"waterTemp", 712, ValueType::float32},
        {"rearBrakeCompound", 736, ValueType::int32},
        {"discLifeRR", 768, ValueType::float32},
    };
    for (const auto& c : cases) {
        const auto it = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == c.name; });
        ASSERT_NE(it, fields.end()) << c.name;
        EXPECT_EQ(it->offset, c.offset) << c.name;
        EXPECT_EQ(it->type, c.type) << c.name;
    }
    // The set drops duplicates, so reaching 193 names proves that no two fields share one. A
    // duplicate would make the order by name ambiguous.
    std::set<std::string> names;
    int ints = 0;
    for (const auto& f : fields) {
        names.insert(f.name);
        ints += f.type == ValueType::int32;
    }
    EXPECT_EQ(names.size(), 193u);
    EXPECT_EQ(ints, 21);  // currentMaxRpm among them, as the game's header declares it
}

// ASCII order puts capitals before lower case and digits before letters. Hence P2PActivation and
// TyreCoreTempFL come ahead of abs1, and tc1 ahead of tcinAction. A sort that ignored case would
// move values to other indices, and the receiver has only the position to tell them apart.
TEST(AccDatagram, ValuesFollowTheAsciiOrderOfTheirNames) {
    const DatagramLayout& layout = acc_datagram();
    ASSERT_EQ(layout.fields.size(), 193u);
    EXPECT_EQ(layout.size, 772u);
    EXPECT_EQ(acc_unit.port, 9996);
    // The first value of every run of the datagram, and a few in between.
    const std::pair<std::size_t, const char*> cases[] = {
        {0, "P2PActivation"},
        {1, "P2PStatus"},
        {2, "TyreCoreTempFL"},
        {6, "TyrewearFL"},
        {10, "abs1"},
        {11, "absInAction"},
        {12, "accGX"},
        {15, "airDensity"},
        {16, "airTemp"},
        {17, "automat"},
        {18, "ballast"},
        {19, "brake"},
        {20, "brakeBias"},
        {21, "brakePressureFL"},
        {25, "brakeTempFL"},
        {29, "camberRADFL"},
        {33, "carDamagecentre"},
        {34, "carDamagefront"},
        {35, "carDamageleft"},
        {36, "carDamagerear"},
        {37, "carDamageright"},
        {38, "cgHeight"},
        {39, "clutch"},
        {40, "currentMaxRpm"},
        {41, "discLifeFL"},
        {45, "drs"},
        {46, "drsAvailable"},
        {47, "drsEnabled"},
        {48, "engineBrake"},
        {49, "ersHeatCharging"},
        {50, "ersIsCharging"},
        {51, "ersPowerLevel"},
        {52, "ersRecoveryLevel"},
        {53, "finalFF"},
        {54, "frontBrakeCompound"},
        {55, "fuel"},
        {56, "fx1"},
        {60, "fy1"},
        {64, "gear"},
        {65, "heading"},
        {66, "isAIControlled"},
        {67, "kersCharge"},
        {68, "kersCurrentKJ"},
        {69, "kersInput"},
        {70, "localAngularVelX"},
        {73, "localVelocityX"},
        {76, "mz1"},
        {80, "numberOfTyresOut"},
        {81, "packetId"},
        {82, "padLifeFL"},
        {86, "performanceMeter"},
        {87, "pitLimiterOn"},
        {88, "pitch"},
        {89, "rearBrakeCompound"},
        {90, "rideHeightfront"},
        {92, "roadTemp"},
        {93, "roll"},
        {94, "rpm"},
        {95, "slipAngle1"},
        {99, "slipRatio1"},
        {103, "speed"},
        {104, "steerAngle"},
        {105, "suspensionDamage1"},
        {109, "suspensionTravelFL"},
        {113, "tc1"},
        {114, "tcinAction"},
        {115, "throttle"},
        {116, "turboBoost"},
        {117, "tyreContactHeadingFLX"},
        {128, "tyreContactHeadingRRZ"},
        {129, "tyreContactNormalFLX"},
        {141, "tyreContactPointFLX"},
        {153, "tyreDirtyLevelFL"},
        {157, "tyreTemp1"},
        {161, "tyreTempI1"},
        {165, "tyreTempM1"},
        {169, "tyreTempO1"},
        {173, "velocity1"},
        {176, "waterTemp"},
        {177, "wheelAngularSpeedFL"},
        {180, "wheelAngularSpeedRR"},
        {181, "wheelLoadFL"},
        {185, "wheelSlipFL"},
        {188, "wheelSlipRR"},
        {189, "wheelsPressureFL"},
        {192, "wheelsPressureRR"},
    };
    for (const auto& [index, name] : cases) {
        EXPECT_EQ(layout.fields[index].name, name) << index;
        // In the layout, offset means the place in the datagram, not in the page: packetId sits at
        // 0 in the page but at 4 * 81 = 324 here.
        EXPECT_EQ(layout.fields[index].offset, 4 * index) << name;
    }
}

TEST(AccDatagram, AllZeroPageMeansNoDataAndGivesZeros) {
    AccPage page{};
    EXPECT_EQ(acc_packet_id(page), 0);
    AccDatagram d;
    // Filled with a non-zero pattern first, so that a value the builder failed to write would show
    // up instead of passing for zero.
    d.fill(std::byte{0xAA});
    build_acc_datagram(page, d);
    for (std::size_t i = 0; i < 193; ++i) EXPECT_EQ(bits(acc_value(d, i)), 0u) << i;
}

TEST(AccDatagram, PacketIdOneLandsAtIndex81AsAFloat) {
    AccPage page{};
    // Sets only the lowest byte of the little-endian int32, which makes packetId 1.
    page[0] = std::byte{1};
    EXPECT_EQ(acc_packet_id(page), 1);
    AccDatagram d;
    build_acc_datagram(page, d);
    for (std::size_t i = 0; i < 193; ++i) EXPECT_EQ(acc_value(d, i), i == 81 ? 1.0f : 0.0f) << i;
    // 1.0f is 0x3F800000, sent low byte first. This pins the byte order on the wire, which reading
    // back with get_f32 alone would not prove.
    EXPECT_EQ(bytes_at(d.data() + 324), (std::array<std::uint8_t, 4>{0x00, 0x00, 0x80, 0x3F}));
}

// The cases share one page and one build, so a value written to the wrong slot could also spoil a
// neighbour. Each kind has its rule: an int32 becomes the nearest float, a wheel value is divided
// by 360 and held at zero or above, and any other float is copied.
TEST(AccDatagram, ConvertsScalesAndCopiesEachValueAsItsKindWants) {
    AccPage page{};
    struct Case {
        std::size_t page_offset;
        bool is_int;
        double written;
        std::size_t index;
        float sent;
    };
    // The double column holds every int32 exactly, 16777217 included. That number is 2^24 + 1,
    // which a float cannot represent, so it is sent as 16777216.
    const Case cases[] = {
        {72, false, 720.0, 181, 2.0f},                // wheelLoadFL, scaled
        {116, false, -5.0, 180, 0.0f},                // wheelAngularSpeedRR, scaled and negative
        {56, false, 3600.0, 185, 10.0f},              // wheelSlipFL
        {120, false, 1.0, 6, float(1.0 / 360.0)},     // TyrewearFL: divided in double, then rounded
        {208, false, -3.14159274, 65, -3.14159274f},  // heading, unchanged
        {212, false, 0.1, 88, 0.1f},                  // pitch
        {216, false, -1e-40, 93, float(-1e-40)},      // roll, a subnormal kept bit for bit
        {224, false, 0.5, 34, 0.5f},                  // carDamagefront after carDamagecentre
        {240, false, 0.25, 33, 0.25f},                // carDamagecentre
        {16, true, -1, 64, -1.0f},                    // gear
        {20, true, 16777217, 94, 16777216.0f},        // rpm beyond float precision: rounded
        {580, true, 2, 0, 2.0f},                      // P2PActivation
        {588, true, 8000, 40, 8000.0f},               // currentMaxRpm: an int32 in the game's page
    };
    for (const auto& c : cases) {
        if (c.is_int)
            put_i32(page.data() + c.page_offset, std::int32_t(c.written));
        else
            put_f32(page.data() + c.page_offset, float(c.written));
    }
    AccDatagram d;
    build_acc_datagram(page, d);
    // Compared as bits so that the subnormal roll must survive unflushed and the negative wheel
    // speed must become +0.0, not -0.0.
    for (const auto& c : cases) EXPECT_EQ(bits(acc_value(d, c.index)), bits(c.sent)) << "index " << c.index;
}

TEST(AccDatagram, ExactlyTheFiftyTwoWheelValuesOfTheThirteenGroupsAreScaled) {
    AccPage page{};
    // 3600 makes the three outcomes distinct: 10 when scaled, 3600 when copied, and 0 for the
    // int32 fields left unwritten.
    for (const auto& f : acc_page_fields())
        if (f.type == ValueType::float32) put_f32(page.data() + f.offset, 3600.0f);
    AccDatagram d;
    build_acc_datagram(page, d);
    // Unscaled floats stay 3600, int32 values stay 0.
    std::set<std::size_t> scaled;
    for (std::size_t i = 0; i < 193; ++i) {
        const float v = acc_value(d, i);
        if (v == 10.0f) scaled.insert(i);
        EXPECT_TRUE(v == 10.0f || v == 3600.0f || v == 0.0f) << i;
    }
    std::set<std::size_t> expected;
    // Both ends of each range are included. The lengths are 8, 12, 4, 4, 4, 4 and 16, which add up
    // to 52, or thirteen groups of four wheels.
    for (auto [first, last] : {std::pair{2, 9}, {21, 32}, {41, 44}, {82, 85}, {109, 112}, {153, 156}, {177, 192}})
        for (int i = first; i <= last; ++i) expected.insert(std::size_t(i));
    EXPECT_EQ(scaled, expected);
}

// -36 / 360 gives -0.1, which is raised to 0. NaN has to stay NaN, so the clamp must test for
// values below zero; one that kept only values above zero would turn NaN into 0.
TEST(AccDatagram, WheelScalingDividesBy360AndRaisesNegativesToZero) {
    EXPECT_EQ(scale_wheel_value(3600.0f), 10.0f);
    EXPECT_EQ(scale_wheel_value(-36.0f), 0.0f);
    EXPECT_EQ(scale_wheel_value(0.0f), 0.0f);
    EXPECT_TRUE(std::isnan(scale_wheel_value(std::nanf(""))));
}

// --- The bridge -------------------------------------------------------------------------------

TEST(AccBridge, SendsOnlyWhilePacketIdIsNonZero) {
    GamePage game(acc_page_size);
    AccBridge bridge(game.name);
    // The page already exists here, so the empty result comes from packetId being 0 and not from a
    // missing mapping.
    EXPECT_FALSE(bridge.read());

    put_i32(game.at(0), 7);
    put_f32(game.at(72), 720.0f);  // wheelLoadFL
    const Datagram d = bridge.read();
    ASSERT_EQ(d.size, 772u);
    EXPECT_EQ(get_f32(d.data + 4 * 81), 7.0f);
    EXPECT_EQ(get_f32(d.data + 4 * 181), 2.0f);

    put_i32(game.at(0), 0);
    EXPECT_FALSE(bridge.read());
}

// Assetto Corsa's page: Competizione's first values, 580 or 712 bytes of them by the game's
// version.
TEST(AccBridge, AShorterPageIsReadAsFarAsItGoesTheRestZero) {
    struct Case {
        std::size_t page_size;
        std::size_t last_offset;   // the page's last value
        std::size_t last_index;    // its datagram index
        std::size_t beyond_index;  // the datagram index of the value right after the page's end
    };
    // The last offset is the page size less four bytes. Neither last value belongs to a scaled
    // group, so the 42.5 written there must arrive unchanged.
    const Case cases[] = {
        {580, 576, 75, 0},     // localVelocityZ; P2PActivation
        {712, 708, 160, 176},  // tyreTemp4; waterTemp
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page_size);
        GamePage game(c.page_size);
        put_i32(game.at(0), 9);
        put_f32(game.at(212), 0.25f);  // pitch
        put_f32(game.at(c.last_offset), 42.5f);
        // The second argument lets the bridge accept a page shorter than Competizione's; without
        // it, the 580-byte page at the end of this test is refused.
        AccBridge bridge(game.name, 4);
        const Datagram d = bridge.read();
        ASSERT_EQ(d.size, 772u);
        EXPECT_EQ(get_f32(d.data + 4 * 81), 9.0f);
        EXPECT_EQ(get_f32(d.data + 4 * 88), 0.25f);
        EXPECT_EQ(get_f32(d.data + 4 * c.last_index), 42.5f);
        EXPECT_EQ(get_f32(d.data + 4 * c.beyond_index), 0.0f);
        // Apart from the three values written, everything must be zero, both the untouched slots
        // inside the page and those past its end.
        for (std::size_t i = 0; i < 193; ++i) {
            if (i == 81 || i == 88 || i == c.last_index) continue;
            EXPECT_EQ(get_f32(d.data + 4 * i), 0.0f) << i;
        }

        put_i32(game.at(0), 0);
        EXPECT_FALSE(bridge.read());
    }

    // Competizione's own bridge takes a page too short for its values for one not yet
    // published, where the system tells a page's size exactly (Windows gives whole pages of
    // memory, zero past the page's end).
    GamePage game(580);
    // A non-zero packetId leaves the page's size as the only reason for the bridge to refuse it.
    put_i32(game.at(0), 9);
    if (platform::SharedMemory::open_existing(game.name)->size() == 580) {
        AccBridge bridge(game.name);
        EXPECT_FALSE(bridge.read());
    }
}

// sync_mgr works as a toggle: the first call starts the synchronisation and the second, with the
// same address, stops it.
TEST(AccBridge, SessionWaitsForTheGameThenResumesAndWaitsAgain) {
    GamePage game(acc_page_size);
    platform::UdpReceiver simulator("127.0.0.21", 9996);
    FakeHost host;
    auto bridge = std::make_shared<AccBridge>(game.name);
    Session session(host, bridge);
    const std::string waiting = "En attente d'Assetto Corsa Competizione...";
    const std::string resumed = "Synchronisation avec Assetto Corsa Competizione REPRISE!";

    session.sync_mgr("127.0.0.21");
    // The page must stay at zero until this line has appeared; a packetId set sooner could let the
    // session start sending without ever reporting that it waits.
    ASSERT_TRUE(wait_until([&] { return count(host, waiting) == 1; }));
    put_i32(game.at(0), 1);
    put_f32(game.at(208), -1.5f);  // heading
    ASSERT_TRUE(wait_until([&] { return count(host, resumed) == 1; }));
    const auto datagrams = receive(simulator, 1);
    ASSERT_EQ(datagrams.size(), 1u);
    ASSERT_EQ(datagrams[0].size(), 772u);
    EXPECT_EQ(get_f32(bytes(datagrams[0]) + 4 * 81), 1.0f);
    EXPECT_EQ(get_f32(bytes(datagrams[0]) + 4 * 65), -1.5f);

    put_i32(game.at(0), 0);
    ASSERT_TRUE(wait_until([&] { return count(host, waiting) == 2; }));
    session.sync_mgr("127.0.0.21");
    // The exact list also shows that the waiting line is written once per change of state, not at
    // every empty read.
    EXPECT_EQ(host.snapshot_lines(), (std::vector<std::string>{"Synchronisation en cours...", waiting, resumed, waiting,
                                                               "Synchronisation STOPPEE!", spacer}));
    // The test still owns the bridge through its shared pointer, so the page was let go by the
    // stop and not by the bridge's destruction.
    EXPECT_FALSE(bridge->holds_page());
}

}  // namespace
}  // namespace velmorane::sync
