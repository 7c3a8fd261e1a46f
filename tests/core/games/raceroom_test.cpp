/*
 * Checks how the bridge turns RaceRoom's shared memory page into the 364-byte record it sends. The
 * page states its version in its first eight bytes; that version selects a layout, which says
 * where each field lies, while the record's own layout stays the same. The first tests run the
 * lookup and the copy on pages in ordinary memory. The bridge tests write into a named GamePage
 * and read it through R3eBridge, directly or from a running Session whose lines a FakeHost
 * collects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "core/games/raceroom/raceroom.h"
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

// --- The page and the record -----------------------------------------------------------------

// A page's first bytes, declaring a version.
std::unique_ptr<R3eSample> sample_of(std::int32_t major, std::int32_t minor) {
    // `make_unique` value-initialises the page, so what a test does not write stays zero,
    // including the two words at 8 and 12 that some versions need for their lookup.
    auto page = std::make_unique<R3eSample>();
    put_i32(page->data(), major);
    put_i32(page->data() + 4, minor);
    return page;
}

// Looked up once and kept. The page used for the lookup is gone after that statement, so the
// layout must not be part of it. Version 2.14 has to stay a known one, since the pointer is used
// without a check.
const R3eLayout& layout_2x() {
    static const R3eLayout* layout = r3e_layout(*sample_of(2, 14));
    return *layout;
}

class R3eDatagramTest : public ::testing::Test {
protected:
    // The layout is handed over directly, so the page's version can stay zero here, which the
    // bridge itself would not accept.
    R3eDatagram build() {
        R3eDatagram d;
        // A byte that the builder fails to write keeps 0xAA, and the all-zero test then finds it.
        d.fill(std::byte{0xAA});
        build_r3e_datagram(*page, layout_2x(), d);
        return d;
    }
    std::unique_ptr<R3eSample> page = std::make_unique<R3eSample>();
};

TEST_F(R3eDatagramTest, RecordLayoutIsPackedInTableOrder) {
    const DatagramLayout& layout = r3e_datagram();
    // The numbers fit together as 25 fields of four bytes, filling 0 to 99, and 33 doubles from
    // PositionX on: 100 + 264 = 364. There is no padding, so the doubles begin at 100, which is
    // not a multiple of eight.
    ASSERT_EQ(layout.fields.size(), 58u);
    EXPECT_EQ(layout.size, 364u);
    EXPECT_EQ(raceroom_unit.port, 17035);
    const std::pair<const char*, std::size_t> cases[] = {
        {"VersionMajor", 0},     {"GamePaused", 8},        {"GameUsingVr", 20},
        {"Throttle", 24},        {"SteerLockDegrees", 40}, {"Gear", 44},
        {"EngineRps", 48},       {"CarSpeed", 96},         {"PositionX", 100},
        {"LocalVelocityX", 148}, {"OrientationX", 220},    {"LocalAngularVelocityZ", 332},
        {"LocalGforceZ", 356},
    };
    for (const auto& [name, offset] : cases) {
        const Field* f = layout.find(name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(f->offset, offset) << name;
    }
    // The loop above has already found these three names and would have ended the test otherwise,
    // so the pointers can be used directly.
    EXPECT_EQ(layout.find("Gear")->type, ValueType::uint32);
    EXPECT_EQ(layout.find("SteerLockDegrees")->type, ValueType::float32);
    EXPECT_EQ(layout.find("PositionX")->type, ValueType::float64);
}

TEST(R3eLayouts, EveryVersionOfThePageGivesTheSameRecord) {
    // The two words after the version default to zero; of the versions listed, 3.7 alone is given
    // values for them.
    struct Version {
        std::int32_t major, minor;
        std::int32_t all_drivers_offset = 0, driver_data_size = 0;
    };
    const Version versions[] = {{2, 0}, {2, 14}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 7, 2008, 328}};
    std::optional<R3eDatagram> first;
    for (const auto& v : versions) {
        SCOPED_TRACE(std::to_string(v.major) + "." + std::to_string(v.minor));
        auto page = sample_of(v.major, v.minor);
        put_i32(page->data() + 8, v.all_drivers_offset);
        put_i32(page->data() + 12, v.driver_data_size);
        const R3eLayout* layout = r3e_layout(*page);
        ASSERT_NE(layout, nullptr);
        // Every field but the version gets a value of its own, where this version keeps it.
        const auto& fields = r3e_datagram().fields;
        std::set<std::size_t> offsets;
        // Starts at 2 because fields 0 and 1 are the version, which `sample_of` has already
        // written.
        for (std::size_t i = 2; i < fields.size(); ++i) {
            const std::size_t at = r3e_page_offset(*layout, fields[i].name);
            // `second` is false when the offset was already in the set. Two fields read from one
            // place would mean a wrong entry in the layout.
            EXPECT_TRUE(offsets.insert(at).second) << fields[i].name << " shares its place";
            const bool steer_lock = fields[i].name == "SteerLockDegrees";
            // The value comes from the field's index: Throttle, index 6, gets 6.5, and PositionX,
            // index 25, gets 1025.0. SteerLockDegrees, index 10, is a whole number on the page but
            // a float in the record, so the integer 10 goes in and 10.0 is expected back.
            if (fields[i].type == ValueType::float64)
                put_f64(page->data() + at, 1000.0 + double(i));
            else if (fields[i].type == ValueType::float32 && !steer_lock)
                put_f32(page->data() + at, float(i) + 0.5f);
            else
                put_i32(page->data() + at, std::int32_t(i));
        }
        R3eDatagram d;
        build_r3e_datagram(*page, *layout, d);
        EXPECT_EQ(get_u32(d.data()), std::uint32_t(v.major));
        EXPECT_EQ(get_u32(d.data() + 4), std::uint32_t(v.minor));
        // `read_value` returns a double for each type, so the expected values are doubles too.
        // They are small enough to be exact as floats, which allows a plain equality test.
        for (std::size_t i = 2; i < fields.size(); ++i)
            EXPECT_EQ(read_value(d.data(), fields[i]), fields[i].type == ValueType::float64   ? 1000.0 + double(i)
                                                       : fields[i].name == "SteerLockDegrees" ? double(i)
                                                       : fields[i].type == ValueType::float32 ? double(float(i) + 0.5f)
                                                                                              : double(i))
                << fields[i].name;
        // Apart from the version fields, the records of every version are the same bytes.
        if (!first) first = d;
        // The first version's record is the reference for the others. Skipping eight bytes leaves
        // out the major and minor numbers.
        EXPECT_TRUE(std::equal(d.begin() + 8, d.end(), first->begin() + 8));
    }
}

// Near misses matter most here: 3.6 with 2008 and 292, and 3.9 with 1944 and 328, each share one
// of the two values that 3.7 is accepted with. 3.0 is refused although 3.1 is known.
TEST(R3eLayouts, OnlyKnownVersionsAreRead) {
    const struct {
        std::int32_t major, minor, all_drivers_offset, driver_data_size;
    } unknown[] = {{1, 5, 0, 0}, {1, 0, 0, 0},      {-1, 1, 0, 0},     {4, 1, 0, 0},
                   {3, 6, 0, 0}, {3, 6, 2008, 292}, {3, 9, 1944, 328}, {3, 0, 0, 0}};
    for (const auto& v : unknown) {
        auto page = sample_of(v.major, v.minor);
        put_i32(page->data() + 8, v.all_drivers_offset);
        put_i32(page->data() + 12, v.driver_data_size);
        EXPECT_EQ(r3e_layout(*page), nullptr) << v.major << "." << v.minor;
    }
}

TEST_F(R3eDatagramTest, AllZeroPageGivesAllZeroRecord) {
    const R3eDatagram d = build();
    for (std::byte b : d) EXPECT_EQ(b, std::byte{0});
}

// The steering lock is converted: the integer 900 becomes the float 900.0, whose bits are
// 0x44610000, lowest byte first in the record. The other values are copied as they are, so even a
// NaN keeps its payload. It is compared as an integer because a NaN is not equal to itself.
TEST_F(R3eDatagramTest, ValuesKeepTheirBitsExceptTheSteeringLock) {
    put_i32(page->data() + 1352, -1);                 // Gear
    put_i32(page->data() + 1460, 900);                // SteerLockDegrees
    put_i32(page->data() + 16, 1);                    // GamePaused
    put_f32(page->data() + 1436, 0.75f);              // ThrottleRaw
    put_f32(page->data() + 1396, 1234.5f);            // TotalMass
    put_u64(page->data() + 48, 0x400921FB54442D18);   // PositionX: pi
    put_u64(page->data() + 304, 0xFFF8000000000123);  // LocalGforceZ: a NaN with a payload
    const R3eDatagram d = build();
    using B = std::array<std::uint8_t, 4>;
    // The extra parentheses keep the commas inside the braces from being read as separators of the
    // macro's arguments.
    EXPECT_EQ(bytes_at(d.data() + 44), (B{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(bytes_at(d.data() + 40), (B{0x00, 0x00, 0x61, 0x44}));  // 900.0f
    EXPECT_EQ(bytes_at(d.data() + 8), (B{0x01, 0x00, 0x00, 0x00}));
    EXPECT_EQ(get_f32(d.data() + 24), 0.75f);
    EXPECT_EQ(get_f32(d.data() + 92), 1234.5f);
    EXPECT_EQ(get_u64(d.data() + 100), 0x400921FB54442D18u);
    EXPECT_EQ(get_u64(d.data() + 356), 0xFFF8000000000123u);
    // The record declares Gear unsigned, so -1 on the page reads as 4294967295. The four bytes are
    // the same either way.
    EXPECT_EQ(read_value(d.data(), *r3e_datagram().find("Gear")), 4294967295.0);
}

// --- The bridge -------------------------------------------------------------------------------

TEST(R3eBridge, SendsOnlyWhenBothVersionFieldsAreNonZeroAndKnown) {
    GamePage game(r3e_page_size);
    R3eBridge bridge(game.name);
    EXPECT_FALSE(bridge.read());

    put_i32(game.at(0), 2);
    // 2.0 has a layout of its own, as the table of versions shows, yet the bridge sends nothing
    // while the minor number is zero.
    EXPECT_FALSE(bridge.read());

    put_i32(game.at(4), 14);
    put_i32(game.at(1352), -1);  // Gear
    const Datagram d = bridge.read();
    ASSERT_EQ(d.size, 364u);
    EXPECT_EQ(get_u32(d.data + 4), 14u);
    EXPECT_EQ(get_u32(d.data + 44), 0xFFFFFFFFu);

    // The version is judged again at each read: a page that has just been sent is refused once its
    // major number changes to an unknown version.
    put_i32(game.at(0), 1);
    EXPECT_FALSE(bridge.read());
}

// The same fields lie elsewhere than on a 2.x page, Gear at 1408 instead of 1352 and PositionX at
// 56 instead of 48, but must arrive at the same places in the record, 44 and 100.
TEST(R3eBridge, ReadsTheCurrentPageAtItsOwnPlaces) {
    GamePage game(r3e_page_size_3x);
    put_i32(game.at(0), 3);
    put_i32(game.at(4), 5);
    put_i32(game.at(20), 1);        // GamePaused
    put_f64(game.at(56), 12.5);     // Player.PositionX
    put_f32(game.at(1392), 41.0f);  // CarSpeed
    put_i32(game.at(1408), 4);      // Gear
    put_i32(game.at(1528), 540);    // SteerLockDegrees
    R3eBridge bridge(game.name);
    const Datagram d = bridge.read();
    ASSERT_EQ(d.size, 364u);
    EXPECT_EQ(get_u32(d.data), 3u);
    EXPECT_EQ(get_u32(d.data + 4), 5u);
    EXPECT_EQ(get_u32(d.data + 8), 1u);
    EXPECT_EQ(get_f64(d.data + 100), 12.5);
    EXPECT_EQ(get_f32(d.data + 96), 41.0f);
    EXPECT_EQ(get_u32(d.data + 44), 4u);
    EXPECT_EQ(get_f32(d.data + 40), 540.0f);
}

TEST(R3eBridge, APageOfAnUnknownVersionIsWaitedForAndSaidOncePerSession) {
    GamePage game(r3e_page_size);
    put_i32(game.at(0), 1);
    put_i32(game.at(4), 8);
    FakeHost host;
    Session session(host, std::make_shared<R3eBridge>(game.name));
    const std::string waiting = "En attente d'RaceRoom Racing Experience...";
    const std::string unsupported =
        "La version 1.8 de l'interface de RaceRoom Racing Experience n'est pas prise en charge.";
    for (int run = 0; run < 2; ++run) {
        // `sync_mgr` works as a switch: this call starts the session and the one at the end of the
        // pass stops it.
        session.sync_mgr("127.0.0.22");
        // The lines of both runs add up in one host, so the second pass waits for the second
        // waiting line.
        ASSERT_TRUE(wait_until([&] { return count(host, waiting) == std::size_t(run) + 1; }));
        // The pause gives the version notice time to appear, and a notice repeated at each cycle
        // time to give itself away.
        std::this_thread::sleep_for(2200ms);  // two more waiting cycles
        session.sync_mgr("127.0.0.22");
    }
    const std::vector<std::string> one_session{"Synchronisation en cours...", waiting, unsupported,
                                               "Synchronisation STOPPEE!", spacer};
    std::vector<std::string> both = one_session;
    both.insert(both.end(), one_session.begin(), one_session.end());
    // The whole list is compared, so a missing, extra or reordered line fails. The second half
    // shows that a new session on the same bridge gives the notice again.
    EXPECT_EQ(host.snapshot_lines(), both);
}

TEST(R3eBridge, SessionWaitsForTheGameThenSendsTheRecord) {
    GamePage game(r3e_page_size);
    platform::UdpReceiver simulator("127.0.0.22", 17035);
    FakeHost host;
    Session session(host, std::make_shared<R3eBridge>(game.name));
    const std::string waiting = "En attente d'RaceRoom Racing Experience...";
    const std::string resumed = "Synchronisation avec RaceRoom Racing Experience REPRISE!";

    session.sync_mgr("127.0.0.22");
    // Waiting for this line makes sure that the session has seen the page without a version before
    // the game's values are written; otherwise it might start sending without the two lines
    // expected below.
    ASSERT_TRUE(wait_until([&] { return count(host, waiting) == 1; }));
    put_f64(game.at(48), 123.25);  // Player.PositionX
    put_i32(game.at(4), 14);
    put_i32(game.at(0), 2);  // the version last: the page is complete
    ASSERT_TRUE(wait_until([&] { return count(host, resumed) == 1; }));
    const auto datagrams = receive(simulator, 3);
    // Stopped before the comparison, which expects the two closing lines to be there when this
    // call returns.
    session.sync_mgr("127.0.0.22");

    ASSERT_EQ(datagrams.size(), 3u);
    // Even the first datagram must carry the position, since it was on the page before the version
    // made the page readable.
    for (const auto& d : datagrams) {
        ASSERT_EQ(d.size(), 364u);
        EXPECT_EQ(get_f64(bytes(d) + 100), 123.25);
    }
    EXPECT_EQ(host.snapshot_lines(), (std::vector<std::string>{"Synchronisation en cours...", waiting, resumed,
                                                               "Synchronisation STOPPEE!", spacer}));
}

TEST(R3eBridge, HoldsThePageWhileTheGamePublishesAndNoticesWhenTheGameLeavesIt) {
    // Held in an optional so that the test can end the page in the middle. The name is copied out
    // because `reset` destroys the object it belongs to.
    std::optional<GamePage> game(std::in_place, r3e_page_size);
    const std::string name = game->name;
    put_i32(game->at(0), 3);
    put_i32(game->at(4), 5);
    R3eBridge bridge(name);
    ASSERT_TRUE(bridge.read());
    EXPECT_TRUE(bridge.holds_page());

    // The game goes: its page with it, though the bridge's handle keeps what it had open.
    game.reset();
    // The bridge may take a few reads to notice, so reading goes on until one gives nothing or
    // three seconds have passed. The read after the loop then fails the test if the bridge is
    // still sending.
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (bridge.read() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(bridge.read());
}

}  // namespace
}  // namespace velmorane::sync
