#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "core/sync/bytes.h"
#include "core/sync/datagrams.h"

namespace velmorane::sync {
namespace {

std::array<std::uint8_t, 4> bytes_at(const std::byte* p) {
    return {std::uint8_t(p[0]), std::uint8_t(p[1]), std::uint8_t(p[2]), std::uint8_t(p[3])};
}

std::uint32_t bits(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

float acc_value(const AccDatagram& d, std::size_t index) { return get_f32(d.data() + 4 * index); }

// --- Assetto Corsa Competizione -------------------------------------------------------------

TEST(AccPage, FieldsSitAtTheirOffsetsWithTheirTypes) {
    const auto& fields = acc_page_fields();
    ASSERT_EQ(fields.size(), 193u);
    struct Case {
        const char* name;
        std::size_t offset;
        ValueType type;
    };
    const Case cases[] = {
        {"packetId", 0, ValueType::int32},           {"gear", 16, ValueType::int32},
        {"rpm", 20, ValueType::int32},               {"velocity1", 32, ValueType::float32},
        {"accGZ", 52, ValueType::float32},           {"wheelLoadFL", 72, ValueType::float32},
        {"wheelAngularSpeedRR", 116, ValueType::float32}, {"suspensionTravelRR", 196, ValueType::float32},
        {"heading", 208, ValueType::float32},        {"pitch", 212, ValueType::float32},
        {"roll", 216, ValueType::float32},           {"carDamagefront", 224, ValueType::float32},
        {"carDamagecentre", 240, ValueType::float32}, {"numberOfTyresOut", 244, ValueType::int32},
        {"automat", 264, ValueType::int32},          {"finalFF", 308, ValueType::float32},
        {"ersIsCharging", 332, ValueType::int32},    {"drsEnabled", 344, ValueType::int32},
        {"clutch", 364, ValueType::float32},         {"isAIControlled", 416, ValueType::int32},
        {"tyreContactPointFLX", 420, ValueType::float32}, {"tyreContactHeadingRRZ", 560, ValueType::float32},
        {"brakeBias", 564, ValueType::float32},      {"P2PActivation", 580, ValueType::int32},
        {"currentMaxRpm", 588, ValueType::float32},  {"slipAngle4", 668, ValueType::float32},
        {"absInAction", 676, ValueType::int32},      {"waterTemp", 712, ValueType::float32},
        {"rearBrakeCompound", 736, ValueType::int32}, {"discLifeRR", 768, ValueType::float32},
    };
    for (const auto& c : cases) {
        const auto it = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == c.name; });
        ASSERT_NE(it, fields.end()) << c.name;
        EXPECT_EQ(it->offset, c.offset) << c.name;
        EXPECT_EQ(it->type, c.type) << c.name;
    }
    std::set<std::string> names;
    int ints = 0;
    for (const auto& f : fields) {
        names.insert(f.name);
        ints += f.type == ValueType::int32;
    }
    EXPECT_EQ(names.size(), 193u);
    EXPECT_EQ(ints, 20);
}

TEST(AccDatagram, ValuesFollowTheAsciiOrderOfTheirNames) {
    const DatagramLayout& layout = acc_datagram();
    ASSERT_EQ(layout.fields.size(), 193u);
    EXPECT_EQ(layout.size, 772u);
    EXPECT_EQ(layout.port, 9996);
    // The first value of every run of the datagram, and a few in between.
    const std::pair<std::size_t, const char*> cases[] = {
        {0, "P2PActivation"}, {1, "P2PStatus"}, {2, "TyreCoreTempFL"}, {6, "TyrewearFL"}, {10, "abs1"},
        {11, "absInAction"}, {12, "accGX"}, {15, "airDensity"}, {16, "airTemp"}, {17, "automat"},
        {18, "ballast"}, {19, "brake"}, {20, "brakeBias"}, {21, "brakePressureFL"}, {25, "brakeTempFL"},
        {29, "camberRADFL"}, {33, "carDamagecentre"}, {34, "carDamagefront"}, {35, "carDamageleft"},
        {36, "carDamagerear"}, {37, "carDamageright"}, {38, "cgHeight"}, {39, "clutch"}, {40, "currentMaxRpm"},
        {41, "discLifeFL"}, {45, "drs"}, {46, "drsAvailable"}, {47, "drsEnabled"}, {48, "engineBrake"},
        {49, "ersHeatCharging"}, {50, "ersIsCharging"}, {51, "ersPowerLevel"}, {52, "ersRecoveryLevel"},
        {53, "finalFF"}, {54, "frontBrakeCompound"}, {55, "fuel"}, {56, "fx1"}, {60, "fy1"}, {64, "gear"},
        {65, "heading"}, {66, "isAIControlled"}, {67, "kersCharge"}, {68, "kersCurrentKJ"}, {69, "kersInput"},
        {70, "localAngularVelX"}, {73, "localVelocityX"}, {76, "mz1"}, {80, "numberOfTyresOut"},
        {81, "packetId"}, {82, "padLifeFL"}, {86, "performanceMeter"}, {87, "pitLimiterOn"}, {88, "pitch"},
        {89, "rearBrakeCompound"}, {90, "rideHeightfront"}, {92, "roadTemp"}, {93, "roll"}, {94, "rpm"},
        {95, "slipAngle1"}, {99, "slipRatio1"}, {103, "speed"}, {104, "steerAngle"}, {105, "suspensionDamage1"},
        {109, "suspensionTravelFL"}, {113, "tc1"}, {114, "tcinAction"}, {115, "throttle"}, {116, "turboBoost"},
        {117, "tyreContactHeadingFLX"}, {128, "tyreContactHeadingRRZ"}, {129, "tyreContactNormalFLX"},
        {141, "tyreContactPointFLX"}, {153, "tyreDirtyLevelFL"}, {157, "tyreTemp1"}, {161, "tyreTempI1"},
        {165, "tyreTempM1"}, {169, "tyreTempO1"}, {173, "velocity1"}, {176, "waterTemp"},
        {177, "wheelAngularSpeedFL"}, {180, "wheelAngularSpeedRR"}, {181, "wheelLoadFL"}, {185, "wheelSlipFL"},
        {188, "wheelSlipRR"}, {189, "wheelsPressureFL"}, {192, "wheelsPressureRR"},
    };
    for (const auto& [index, name] : cases) {
        EXPECT_EQ(layout.fields[index].name, name) << index;
        EXPECT_EQ(layout.fields[index].offset, 4 * index) << name;
    }
}

TEST(AccDatagram, AllZeroPageMeansNoDataAndGivesZeros) {
    AccPage page{};
    EXPECT_EQ(acc_packet_id(page), 0);
    AccDatagram d;
    d.fill(std::byte{0xAA});
    build_acc_datagram(page, d);
    for (std::size_t i = 0; i < 193; ++i) EXPECT_EQ(bits(acc_value(d, i)), 0u) << i;
}

TEST(AccDatagram, PacketIdOneLandsAtIndex81AsAFloat) {
    AccPage page{};
    page[0] = std::byte{1};
    EXPECT_EQ(acc_packet_id(page), 1);
    AccDatagram d;
    build_acc_datagram(page, d);
    for (std::size_t i = 0; i < 193; ++i) EXPECT_EQ(acc_value(d, i), i == 81 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(bytes_at(d.data() + 324), (std::array<std::uint8_t, 4>{0x00, 0x00, 0x80, 0x3F}));
}

TEST(AccDatagram, ConvertsScalesAndCopiesEachValueAsItsKindWants) {
    AccPage page{};
    struct Case {
        std::size_t page_offset;
        bool is_int;
        double written;
        std::size_t index;
        float sent;
    };
    const Case cases[] = {
        {72, false, 720.0, 181, 2.0f},            // wheelLoadFL, scaled
        {116, false, -5.0, 180, 0.0f},            // wheelAngularSpeedRR, scaled and negative
        {56, false, 3600.0, 185, 10.0f},          // wheelSlipFL
        {120, false, 1.0, 6, float(1.0 / 360.0)}, // TyrewearFL: divided in double, then rounded
        {208, false, -3.14159274, 65, -3.14159274f},  // heading, unchanged
        {212, false, 0.1, 88, 0.1f},              // pitch
        {216, false, -1e-40, 93, float(-1e-40)},  // roll, a subnormal kept bit for bit
        {224, false, 0.5, 34, 0.5f},              // carDamagefront after carDamagecentre
        {240, false, 0.25, 33, 0.25f},            // carDamagecentre
        {16, true, -1, 64, -1.0f},                // gear
        {20, true, 16777217, 94, 16777216.0f},    // rpm beyond float precision: rounded
        {580, true, 2, 0, 2.0f},                  // P2PActivation
    };
    for (const auto& c : cases) {
        if (c.is_int)
            put_i32(page.data() + c.page_offset, std::int32_t(c.written));
        else
            put_f32(page.data() + c.page_offset, float(c.written));
    }
    AccDatagram d;
    build_acc_datagram(page, d);
    for (const auto& c : cases) EXPECT_EQ(bits(acc_value(d, c.index)), bits(c.sent)) << "index " << c.index;
}

TEST(AccDatagram, ExactlyTheFiftyTwoWheelValuesOfTheThirteenGroupsAreScaled) {
    AccPage page{};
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
    for (auto [first, last] : {std::pair{2, 9}, {21, 32}, {41, 44}, {82, 85}, {109, 112}, {153, 156}, {177, 192}})
        for (int i = first; i <= last; ++i) expected.insert(std::size_t(i));
    EXPECT_EQ(scaled, expected);
}

TEST(AccDatagram, WheelScalingDividesBy360AndRaisesNegativesToZero) {
    EXPECT_EQ(scale_wheel_value(3600.0f), 10.0f);
    EXPECT_EQ(scale_wheel_value(-36.0f), 0.0f);
    EXPECT_EQ(scale_wheel_value(0.0f), 0.0f);
    EXPECT_TRUE(std::isnan(scale_wheel_value(std::nanf(""))));
}

// --- RaceRoom -------------------------------------------------------------------------------

class R3eDatagramTest : public ::testing::Test {
protected:
    R3eDatagram build() {
        R3eDatagram d;
        d.fill(std::byte{0xAA});
        build_r3e_datagram(*page, d);
        return d;
    }
    std::unique_ptr<R3eSample> page = std::make_unique<R3eSample>();
};

TEST_F(R3eDatagramTest, RecordLayoutIsPackedInTableOrder) {
    const DatagramLayout& layout = r3e_datagram();
    ASSERT_EQ(layout.fields.size(), 58u);
    EXPECT_EQ(layout.size, 364u);
    EXPECT_EQ(layout.port, 17035);
    const std::pair<const char*, std::size_t> cases[] = {
        {"VersionMajor", 0}, {"GamePaused", 8}, {"GameUsingVr", 20}, {"Throttle", 24}, {"SteerLockDegrees", 40},
        {"Gear", 44}, {"EngineRps", 48}, {"CarSpeed", 96}, {"PositionX", 100}, {"LocalVelocityX", 148},
        {"OrientationX", 220}, {"LocalAngularVelocityZ", 332}, {"LocalGforceZ", 356},
    };
    for (const auto& [name, offset] : cases) {
        const Field* f = layout.find(name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(f->offset, offset) << name;
    }
    EXPECT_EQ(layout.find("Gear")->type, ValueType::uint32);
    EXPECT_EQ(layout.find("SteerLockDegrees")->type, ValueType::float32);
    EXPECT_EQ(layout.find("PositionX")->type, ValueType::float64);
}

TEST_F(R3eDatagramTest, BothVersionFieldsMustBeNonZero) {
    const struct {
        std::int32_t major, minor;
        bool data;
    } cases[] = {{0, 0, false}, {2, 0, false}, {0, 14, false}, {2, 14, true}, {-1, 1, true}};
    for (const auto& c : cases) {
        put_i32(page->data(), c.major);
        put_i32(page->data() + 4, c.minor);
        EXPECT_EQ(r3e_has_data(build()), c.data) << c.major << "." << c.minor;
    }
}

TEST_F(R3eDatagramTest, AllZeroPageGivesAllZeroRecord) {
    const R3eDatagram d = build();
    EXPECT_FALSE(r3e_has_data(d));
    for (std::byte b : d) EXPECT_EQ(b, std::byte{0});
}

TEST_F(R3eDatagramTest, ValuesKeepTheirBitsExceptTheSteeringLock) {
    put_i32(page->data() + 1352, -1);                // Gear
    put_i32(page->data() + 1460, 900);               // SteerLockDegrees
    put_i32(page->data() + 16, 1);                   // GamePaused
    put_f32(page->data() + 1436, 0.75f);             // ThrottleRaw
    put_f32(page->data() + 1396, 1234.5f);           // TotalMass
    put_u64(page->data() + 48, 0x400921FB54442D18);  // PositionX: pi
    put_u64(page->data() + 304, 0xFFF8000000000123); // LocalGforceZ: a NaN with a payload
    const R3eDatagram d = build();
    using B = std::array<std::uint8_t, 4>;
    EXPECT_EQ(bytes_at(d.data() + 44), (B{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(bytes_at(d.data() + 40), (B{0x00, 0x00, 0x61, 0x44}));  // 900.0f
    EXPECT_EQ(bytes_at(d.data() + 8), (B{0x01, 0x00, 0x00, 0x00}));
    EXPECT_EQ(get_f32(d.data() + 24), 0.75f);
    EXPECT_EQ(get_f32(d.data() + 92), 1234.5f);
    EXPECT_EQ(get_u64(d.data() + 100), 0x400921FB54442D18u);
    EXPECT_EQ(get_u64(d.data() + 356), 0xFFF8000000000123u);
    EXPECT_EQ(read_value(d.data(), *r3e_datagram().find("Gear")), 4294967295.0);
}

// --- Every datagram ----------------------------------------------------------------------------

TEST(SentDatagrams, KnownByPortAndSize) {
    const struct {
        std::uint16_t port;
        std::size_t size;
        const char* game;
    } cases[] = {
        {9996, 772, "Assetto Corsa Competizione"}, {9996, 64, "iRacing"},
        {17035, 364, "RaceRoom Racing Experience"}, {49000, 20, "Flight Simulator 2020"},
        {12617, 40, "rFactor2"},                   {9996, 364, nullptr},
        {20777, 64, nullptr},                      {49000, 41, nullptr},
    };
    for (const auto& c : cases) {
        const DatagramLayout* layout = sent_datagram(c.port, c.size);
        if (!c.game) {
            EXPECT_EQ(layout, nullptr) << c.port << "/" << c.size;
            continue;
        }
        ASSERT_NE(layout, nullptr) << c.game;
        EXPECT_EQ(layout->game, c.game);
        const Field& last = layout->fields.back();
        EXPECT_EQ(last.offset + size_of(last.type), c.size) << c.game;
    }
    EXPECT_EQ(iracing_datagram().find("RPM")->offset, 28u);
    EXPECT_EQ(rf2_datagram().find("mLocalAccel.z")->offset, 16u);
    EXPECT_EQ(fs_datagram().find("ACCELERATION_BODY_Z")->offset, 16u);
}

}  // namespace
}  // namespace velmorane::sync
