#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/console.h"
#include "core/games/iracing/iracing.h"
#include "core/sync/bytes.h"
#include "support/iracing_standin.h"
#include "support/sync_test_support.h"

namespace velmorane::sync {
namespace {

using namespace std::chrono_literals;
using irsdk::parse_map;
using irsdk::TelemetryMapClient;
using irsdk::VarType;
using platform::SharedMemory;
using testing::bytes;
using testing::bytes_at;
using testing::count;
using testing::FakeHost;
using testing::iracing_vars;
using testing::IRacingMapImage;
using testing::StandInIRacing;
using testing::StandInVar;
using testing::wait_until;

using Bytes = std::vector<std::byte>;

// A map laid out by the stand-in in memory, connected, with one sample.
Bytes map_in_memory(IRacingMapImage& image) {
    // The bytes are separate from the image, so a test may damage them at will and still ask the
    // image where each buffer and variable was placed.
    Bytes map(image.size());
    image.lay_out(map.data());
    image.publish(map.data());
    IRacingMapImage::set_connected(map.data(), true);
    return map;
}

// The name has to be one of iracing_vars(): find_if would otherwise return end(), which erase()
// must not be given. Exactly one entry goes, so the result is one shorter than the full list, and
// the bridge test relies on that to tell the two apart.
std::vector<StandInVar> vars_without(const std::string& name) {
    auto vars = iracing_vars();
    vars.erase(std::find_if(vars.begin(), vars.end(), [&](const StandInVar& v) { return v.name == name; }));
    return vars;
}

// Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 differ, and a value that
// is off by one rounding step is reported.
std::uint32_t bits(float v) { return same_bits<std::uint32_t>(v); }

// --- The map, parsed from bytes ---------------------------------------------------------------

TEST(IRacingMap, ParsesTheHeaderAndTheVariablesAsTheGameLaysThemOut) {
    IRacingMapImage image;
    Bytes map = map_in_memory(image);
    const auto view = parse_map(map.data(), map.size());
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->header.connected);
    EXPECT_EQ(view->header.var_count, iracing_vars().size());
    EXPECT_EQ(view->header.var_header_offset, IRacingMapImage::var_header_offset);
    EXPECT_EQ(view->header.buffer_count, 3u);
    EXPECT_EQ(view->header.buffer_length, image.buffer_length());
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(view->header.buffers[i].offset, image.buffer_offset(i));

    ASSERT_EQ(view->variables.size(), iracing_vars().size());
    // The list has a variable of each of the six types, plus RollRate_ST, the one with several
    // elements (6), so that type, count and offset are each checked on more than the common single
    // float.
    const struct {
        const char* name;
        VarType type;
        std::size_t count;
    } cases[] = {
        {"SessionTime", VarType::float64, 1}, {"IsOnTrack", VarType::boolean, 1},
        {"Gear", VarType::int32, 1},          {"EngineWarnings", VarType::bitfield, 1},
        {"RollRate_ST", VarType::float32, 6}, {"DisplayUnits", VarType::character, 1},
        {"LongAccel", VarType::float32, 1},
    };
    for (const auto& c : cases) {
        const auto it = std::find_if(view->variables.begin(), view->variables.end(),
                                     [&](const irsdk::Variable& v) { return v.name == c.name; });
        ASSERT_NE(it, view->variables.end()) << c.name;
        EXPECT_EQ(it->type, c.type) << c.name;
        EXPECT_EQ(it->count, c.count) << c.name;
        EXPECT_EQ(it->offset, image.offset_of(c.name)) << c.name;
    }

    // Being disconnected does not make a map invalid. It still parses and only the flag changes,
    // which leaves the decision to wait to the code that uses the header.
    IRacingMapImage::set_connected(map.data(), false);
    EXPECT_FALSE(parse_map(map.data(), map.size())->header.connected);
}

TEST(IRacingMap, TheNewestBufferIsTheOneWithTheHighestTickAmongThoseDeclared) {
    IRacingMapImage image;
    Bytes map = map_in_memory(image);
    // Each row gives the declared buffer count, the ticks and the index expected to win. With 2
    // buffers and ticks 4, 5, 6 the answer is 1, because the 6 belongs to an undeclared buffer.
    // With 1 buffer at tick -3 the answer is 0, so a search may not start from a tick of zero.
    // Equal ticks 7, 7, 7 give the first buffer.
    const struct {
        std::int32_t buffers;
        std::int32_t ticks[4];
        std::size_t newest;
    } cases[] = {
        {3, {5, 7, 6, 0}, 1},     {3, {9, 7, 8, 0}, 0},
        {3, {4, 5, 6, 0}, 2},     {2, {4, 5, 6, 0}, 1},  // the third is not the game's
        {1, {-3, 99, 99, 99}, 0}, {3, {7, 7, 7, 0}, 0},
    };
    for (const auto& c : cases) {
        // The buffer count is the int32 at byte 32. The buffer descriptors start at byte 48 and
        // are 16 bytes apart, each with its tick first, so the ticks lie at 48, 64 and 80. All
        // three are written even when fewer buffers are declared.
        put_i32(map.data() + 32, c.buffers);
        for (int i = 0; i < 3; ++i) put_i32(map.data() + 48 + 16 * i, c.ticks[i]);
        const auto view = parse_map(map.data(), map.size());
        ASSERT_TRUE(view);
        EXPECT_EQ(view->header.newest().offset, image.buffer_offset(c.newest))
            << c.ticks[0] << c.ticks[1] << c.ticks[2];
    }
}

// A header that points outside its map is no map at all: nothing is read past its end (the
// bytes are copied into a block of exactly the map's size, which AddressSanitizer watches).
TEST(IRacingMap, ATruncatedOrLyingHeaderIsNotAMap) {
    IRacingMapImage image;
    const Bytes good = map_in_memory(image);
    const std::int32_t size = std::int32_t(good.size());
    const std::int32_t vars = std::int32_t(iracing_vars().size());
    // The last buffer ends exactly where the map does, so last_buffer + buf_len equals size. The
    // cases that cut one byte or move the buffer by one byte fail only because of that.
    const std::int32_t last_buffer = std::int32_t(image.buffer_offset(2));
    const std::int32_t buf_len = std::int32_t(image.buffer_length());
    struct Case {
        const char* what;
        std::size_t offset;  // of the int32 changed; none when only the size changes
        std::int32_t value;
        std::size_t size;
    };
    const std::size_t none = SIZE_MAX;
    // A row either shortens the map or changes one int32: 24 is numVars, 28 varHeaderOffset, 32
    // numBuf, 36 bufLen, and 52 + 16 * i the offset of buffer i, so 52 + 32 is the third. A header
    // takes 112 bytes and a variable 144. That is why varHeaderOffset at size - 100 leaves no room
    // for even one variable, and why INT32_MAX variables, about 309 billion bytes, would overflow
    // a 32-bit product.
    const Case cases[] = {
        {"no bytes", none, 0, 0},
        {"less than a header", none, 0, 111},
        {"the header alone", none, 0, 112},
        {"the last buffer cut by one byte", none, 0, good.size() - 1},
        {"numBuf 0", 32, 0, good.size()},
        {"numBuf 5", 32, 5, good.size()},
        {"numBuf -1", 32, -1, good.size()},
        {"bufLen 0", 36, 0, good.size()},
        {"bufLen negative", 36, -16, good.size()},
        {"bufLen past the end", 36, size, good.size()},
        {"numVars negative", 24, -1, good.size()},
        {"numVars past the end", 24, vars + size / 144, good.size()},
        {"numVars overflowing", 24, INT32_MAX, good.size()},
        {"varHeaderOffset negative", 28, -144, good.size()},
        {"varHeaderOffset past the end", 28, size - 100, good.size()},
        {"bufOffset negative", 52, -1, good.size()},
        {"bufOffset past the end", 52 + 32, size, good.size()},
        {"bufOffset one byte too far", 52 + 32, last_buffer + 1, good.size()},
        {"bufOffset overflowing", 52, INT32_MAX, good.size()},
    };
    for (const auto& c : cases) {
        Bytes map(good.begin(), good.begin() + std::ptrdiff_t(c.size));
        map.shrink_to_fit();
        // Rows that change a field keep the full size, so this write stays inside the copy.
        if (c.offset != none) put_i32(map.data() + c.offset, c.value);
        // Both entry points have to refuse the same maps, since parse_header can also be called by
        // itself.
        EXPECT_FALSE(parse_map(map.data(), map.size())) << c.what;
        EXPECT_FALSE(irsdk::parse_header(map.data(), map.size())) << c.what;
    }
    // Right at the limits: a map.
    Bytes map = good;
    // The third buffer now starts at size - buf_len and ends on the last byte, which is still
    // allowed; the same field one byte higher is refused above.
    put_i32(map.data() + 52 + 32, size - buf_len);
    EXPECT_TRUE(parse_map(map.data(), map.size()));
    // No variables at all is also valid: numVars may be 0, unlike numBuf and bufLen.
    put_i32(map.data() + 24, 0);
    EXPECT_TRUE(parse_map(map.data(), map.size()));
}

// One bad variable costs only itself, whereas a bad header costs the whole map. Every header here
// but Yaw's and RPM's describes something that cannot be read, and the remaining two must come out
// in their original order.
TEST(IRacingMap, VariablesThatDoNotLieWithinADataBufferAreLeftOut) {
    std::vector<StandInVar> vars{{"Gear", VarType::int32}, {"Speed"}, {"Pitch"}, {"Roll"}, {"Yaw"}, {"RPM"}};
    IRacingMapImage image(vars);
    Bytes map = map_in_memory(image);
    const std::size_t buf_len = image.buffer_length();
    // Within a 144-byte variable header the type is at byte 0, the offset at 4, the element count
    // at 8 and the name at 16.
    const auto header_of = [&](std::size_t i) { return map.data() + IRacingMapImage::var_header_offset + 144 * i; };
    put_i32(header_of(0), 6);                              // Gear: no such type
    put_i32(header_of(1) + 8, 0);                          // Speed: no element
    put_i32(header_of(2) + 4, -4);                         // Pitch: before the buffer
    // A four-byte value at buf_len - 3 would end at buf_len + 1, one byte too far, while Yaw at
    // buf_len - 4 ends exactly at buf_len and is kept.
    put_i32(header_of(3) + 4, std::int32_t(buf_len - 3));  // Roll: its last bytes past the buffer
    put_i32(header_of(4) + 4, std::int32_t(buf_len - 4));  // Yaw: the buffer's last 4 bytes
    // All 32 bytes of the name field are filled, so the name has to be cut at the field's width; a
    // search for the NUL would run on into the bytes that follow.
    std::memset(header_of(5) + 16, 'R', 32);               // a name without its NUL
    const auto view = parse_map(map.data(), map.size());
    ASSERT_TRUE(view);
    std::vector<std::string> names;
    for (const auto& v : view->variables) names.push_back(v.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Yaw", std::string(32, 'R')}));
}

TEST(IRacingMap, EveryTypeReadsAsANumber) {
    std::array<std::byte, 8> buffer{};
    const auto value = [&](VarType type, const std::function<void(std::byte*)>& write) {
        // The filler makes a read of the wrong width visible: a one-byte character read as four
        // bytes would pick up 0xEE bytes and not give 65.
        buffer.fill(std::byte{0xEE});
        write(buffer.data());
        return irsdk::value_in(buffer.data(), {"x", type, 0, 1});
    };
    EXPECT_EQ(value(VarType::character, [](std::byte* p) { *p = std::byte{'A'}; }), 65.0);
    EXPECT_EQ(value(VarType::boolean, [](std::byte* p) { *p = std::byte{0}; }), 0.0);
    EXPECT_EQ(value(VarType::boolean, [](std::byte* p) { *p = std::byte{2}; }), 1.0);
    EXPECT_EQ(value(VarType::int32, [](std::byte* p) { put_i32(p, -1); }), -1.0);
    // A bitfield is unsigned, so all bits set gives 4294967295 and not the -1 that an int32 with
    // the same bytes gives above.
    EXPECT_EQ(value(VarType::bitfield, [](std::byte* p) { put_u32(p, 0xFFFFFFFF); }), 4294967295.0);
    // The expected value is the float widened to double, since -0.1f and the double -0.1 are
    // different numbers.
    EXPECT_EQ(value(VarType::float32, [](std::byte* p) { put_f32(p, -0.1f); }), double(-0.1f));
    EXPECT_EQ(value(VarType::float64, [](std::byte* p) { put_f64(p, 0.1); }), 0.1);
}

// --- The datagram -----------------------------------------------------------------------------

TEST(IrDatagram, SixteenFloatsInTheirOrderAndSeventeenReads) {
    const DatagramLayout& layout = iracing_datagram();
    EXPECT_EQ(layout.size, 64u);
    EXPECT_EQ(iracing_unit.port, 9996);
    // Field i lies at byte 4 * i, so RPM, at index 7, is at 28 and Speed, at index 8, is at 32;
    // later tests use these positions directly. RollRate_ST is the one name that is read but not
    // sent.
    const std::vector<std::string> sent{"Gear",      "LatAccel",  "LongAccel", "Pitch",    "PitchRate", "Roll",
                                        "RollRate",  "RPM",       "Speed",     "Throttle", "VelocityX", "VelocityY",
                                        "VelocityZ", "VertAccel", "Yaw",       "YawRate"};
    ASSERT_EQ(layout.fields.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(layout.fields[i].name, sent[i]);
        EXPECT_EQ(layout.fields[i].offset, 4 * i);
        EXPECT_EQ(layout.fields[i].type, ValueType::float32);
    }
    EXPECT_EQ(ir_reads(), (std::vector<std::string>{"Gear", "LatAccel", "LongAccel", "Pitch", "PitchRate", "Roll",
                                                    "RollRate", "RollRate_ST", "RPM", "Speed", "Throttle", "VelocityX",
                                                    "VelocityY", "VelocityZ", "VertAccel", "Yaw", "YawRate"}));
}

// --- The bridge over the game's map -----------------------------------------------------------

TEST(IrBridge, SendsTheSixteenValuesInOrderConvertedToFloat) {
    // As the game declares them, but "Speed" a double and "Throttle" a bool.
    auto vars = iracing_vars();
    // Changing two types shows that the bridge follows the type declared in the map rather than
    // assuming floats. The double 1.0 / 3 has no exact float, so it also tests the rounding.
    for (auto& v : vars) {
        if (v.name == "Speed") v.type = VarType::float64;
        if (v.name == "Throttle") v.type = VarType::boolean;
    }
    StandInIRacing game(testing::unique_name("Local\\velmorane_test_irsdk"), vars);
    const std::pair<const char*, double> values[] = {
        {"Gear", -1},        {"LatAccel", 1.5},   {"LongAccel", -2.25}, {"Pitch", 0.1},
        {"PitchRate", -0.5}, {"Roll", 0.03125},   {"RollRate", 4},      {"RPM", 850},
        {"Speed", 1.0 / 3},  {"Throttle", 1},     {"VelocityX", 12},    {"VelocityY", -13},
        {"VelocityZ", 14},   {"VertAccel", 9.81}, {"Yaw", -3.125},      {"YawRate", 1e-3},
    };
    for (const auto& [name, value] : values) game.set(name, value);
    // These two have values of their own but no place in the datagram. RollRate_ST differs from
    // RollRate's 4, so taking one for the other would show.
    game.set("RollRate_ST", 7, 5);
    game.set("SessionTime", 1234.5);
    game.tick();

    IrBridge bridge(game.name);
    ASSERT_TRUE(bridge.client().attach());
    const Datagram d = bridge.read();
    ASSERT_EQ(d.size, 64u);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(iracing_datagram().fields[i].name, values[i].first);
        // A double rounded once to float, as the integers and the bool.
        EXPECT_EQ(bits(get_f32(d.data + 4 * i)), bits(float(values[i].second))) << values[i].first;
    }
    using B = std::array<std::uint8_t, 4>;
    // The raw bytes pin the order as little-endian, which get_f32 alone would not prove: 850.0 is
    // 0x44548000 and is sent as 00 80 54 44.
    EXPECT_EQ(bytes_at(d.data), (B{0x00, 0x00, 0x80, 0xBF}));       // Gear -1.0
    EXPECT_EQ(bytes_at(d.data + 28), (B{0x00, 0x80, 0x54, 0x44}));  // RPM 850.0
}

TEST(IrBridge, ReadsTheSampleTheGameWroteLast) {
    StandInIRacing game;
    IrBridge bridge(game.name);
    ASSERT_TRUE(bridge.client().attach());
    for (int n = 1; n <= 7; ++n) {  // twice round the three buffers
        // Each round has its own speed, so a datagram built from an older buffer would show an
        // earlier multiple of 10.
        game.set("Speed", 10.0 * n);
        game.tick();
        const Datagram d = bridge.read();
        ASSERT_TRUE(d);
        EXPECT_EQ(get_f32(d.data + 32), 10.0f * float(n));
    }
}

TEST(IrBridge, ACycleWaitsWhenOneOfTheSeventeenReadsHasNoValue) {
    const struct {
        const char* what;
        std::vector<StandInVar> vars;
        bool connected;
    } cases[] = {
        {"every variable", iracing_vars(), true}, {"no RollRate_ST", vars_without("RollRate_ST"), true},
        {"no Gear", vars_without("Gear"), true},  {"no YawRate", vars_without("YawRate"), true},
        {"not connected", iracing_vars(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StandInIRacing game(testing::unique_name("Local\\velmorane_test_irsdk"), c.vars);
        IrBridge bridge(game.name);
        ASSERT_TRUE(bridge.client().attach());
        // The flag is cleared only after attaching, because attach() refuses a map that is not
        // connected.
        game.set_connected(c.connected);
        // A shorter list means one of the needed variables was taken out, so a datagram is
        // expected only for the complete, connected case.
        const bool sent = c.connected && c.vars.size() == iracing_vars().size();
        EXPECT_EQ(bool(bridge.read()), sent);
        // A variable without value, not a client that failed.
        EXPECT_TRUE(bridge.client().attached());
    }
}

// --- The client -------------------------------------------------------------------------------

TEST(TelemetryMapClient, AttachesOnlyToAConnectedMapThatHoldsTogetherAndNeverCreatesIt) {
    const std::string name = testing::unique_name("Local\\velmorane_test_irsdk");
    TelemetryMapClient client(name, {"Speed"});
    EXPECT_FALSE(client.attach());
    EXPECT_FALSE(client.update());
    // Neither attach() nor update() may have created the region while looking for it.
    EXPECT_FALSE(SharedMemory::open_existing(name));

    {  // smaller than a header
        auto tiny = SharedMemory::open(name, 64, SharedMemory::Access::read_write);
        // With these bytes every int32 in the region reads as -1, so the variable and buffer
        // counts would be refused as well as the size.
        std::memset(tiny.data(), 0xFF, 64);
        EXPECT_FALSE(client.attach());
        SharedMemory::remove(name);
    }
    StandInIRacing game(name);
    game.set_connected(false);
    EXPECT_FALSE(client.attach());
    game.set_connected(true);
    // The same client tries again after each refusal, so a failed attach() must leave nothing
    // behind that blocks a later one.
    put_i32(game.map() + 32, 0);  // numBuf
    EXPECT_FALSE(client.attach());
    put_i32(game.map() + 32, 3);
    EXPECT_TRUE(client.attach());
    game.set("Speed", 3.5);
    game.tick();
    ASSERT_TRUE(client.update());
    EXPECT_EQ(client.value(0), 3.5);

    // The header turns into a lie while attached: the client lets go.
    put_i32(game.map() + 36, 1 << 30);  // bufLen
    EXPECT_FALSE(client.update());
    EXPECT_FALSE(client.attached());
    // Detaching a client that has already let go must be harmless.
    client.detach();
    EXPECT_FALSE(client.update());
}

TEST(TelemetryMapClient, NoticesWithinAboutASecondAGameThatLeftItsMap) {
    // The optional lets the test end the game at a chosen moment while the client is still
    // attached.
    std::optional<StandInIRacing> game(std::in_place);
    TelemetryMapClient client(game->name, {"Speed"});
    ASSERT_TRUE(client.attach());
    ASSERT_TRUE(client.update());
    game.reset();
    // Until the loss is noticed update() may go on succeeding, so it is polled, with a limit well
    // above the expected second.
    EXPECT_TRUE(wait_until([&] { return !client.update(); }, 3s));
    EXPECT_FALSE(client.attached());
}

TEST(TelemetryMapClient, LooksTheNamesUpAgainWhenTheGameDeclaresOtherVariables) {
    auto vars = vars_without("RollRate_ST");
    // Three arrays of four doubles add 96 bytes to a sample, against the 24 of the missing
    // RollRate_ST, and the table has two more entries than the full list. The layout that replaces
    // this one is therefore the smaller of the two.
    for (const char* name : {"Extra1", "Extra2", "Extra3"}) vars.push_back({name, VarType::float64, 4});
    StandInIRacing game(testing::unique_name("Local\\velmorane_test_irsdk"), vars);
    TelemetryMapClient client(game.name, {"RollRate_ST", "Speed"});
    ASSERT_TRUE(client.attach());
    game.set("Speed", 5);
    game.tick();
    ASSERT_TRUE(client.update());
    // Values are indexed by the order of the names given to the constructor. A name the map lacks
    // has no value, yet update() succeeds and the other names stay readable.
    EXPECT_FALSE(client.value(0));
    EXPECT_EQ(client.value(1), 5.0);

    // The client is not attached again, so positions remembered from the first layout would now be
    // wrong and RollRate_ST has to be found by name.
    game.lay_out_again(iracing_vars());
    game.set("RollRate_ST", 0.5);
    game.set("Speed", 6);
    game.tick();
    ASSERT_TRUE(client.update());
    EXPECT_EQ(client.value(0), 0.5);
    EXPECT_EQ(client.value(1), 6.0);
}

// --- The session ------------------------------------------------------------------------------

TEST(IrSession, WaitsForTheGameSendsItsValuesAndWaitsAgainWhenItDisconnectsOrLeaves) {
    const std::string name = testing::unique_name("Local\\velmorane_test_irsdk");
    platform::UdpReceiver simulator("127.0.0.26", 9996);
    FakeHost host;
    Session session(host, std::make_shared<IrBridge>(name));
    const std::string waiting = "En attente d'iRacing...";
    const std::string resumed = "Synchronisation avec iRacing REPRISE!";

    ::testing::internal::CaptureStdout();
    const auto start = std::chrono::steady_clock::now();
    // The first call starts the session and the same call further down stops it.
    session.sync_mgr("127.0.0.26");
    ASSERT_TRUE(wait_until([&] { return count(host, waiting) == 1; }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);  // after the first cycle's pause
    {
        std::optional<StandInIRacing> game(std::in_place, name);
        game->set("Gear", 3);
        game->set("RPM", 850);
        game->set("Speed", 41.5);
        game->set("Yaw", -0.25);
        game->tick();
        // Counting the lines, rather than looking for one, shows that a change of state is
        // announced once and not on each cycle.
        ASSERT_TRUE(wait_until([&] { return count(host, resumed) == 1; }));
        const auto datagrams = testing::receive(simulator, 5);
        ASSERT_EQ(datagrams.size(), 5u);
        const DatagramLayout& layout = iracing_datagram();
        for (const auto& d : datagrams) {
            ASSERT_EQ(d.size(), 64u);
            EXPECT_EQ(read_value(bytes(d), *layout.find("Gear")), 3.0);
            EXPECT_EQ(read_value(bytes(d), *layout.find("RPM")), 850.0);
            EXPECT_EQ(read_value(bytes(d), *layout.find("Speed")), 41.5);
            EXPECT_EQ(read_value(bytes(d), *layout.find("Yaw")), -0.25);
            // Pitch was never set, so the field is sent as zero instead of holding the datagram
            // back.
            EXPECT_EQ(read_value(bytes(d), *layout.find("Pitch")), 0.0);
        }

        // Disconnecting leaves the map in place, while the reset below takes the game away. Both
        // have to lead back to waiting, and the first must also recover.
        game->set_connected(false);
        ASSERT_TRUE(wait_until([&] { return count(host, waiting) == 2; }));
        game->set_connected(true);
        ASSERT_TRUE(wait_until([&] { return count(host, resumed) == 2; }));
        game.reset();  // the game quits
        ASSERT_TRUE(wait_until([&] { return count(host, waiting) == 3; }));
    }
    session.sync_mgr("127.0.0.26");
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(host.snapshot_lines(), (std::vector<std::string>{"Synchronisation en cours...", waiting, resumed, waiting,
                                                               resumed, waiting, "Synchronisation STOPPEE!", spacer}));
    {
        // The lamps are read straight from the host, so its mutex has to be held; the lines above
        // came through snapshot_lines().
        std::lock_guard<std::mutex> lock(host.mutex);
        EXPECT_EQ(host.lamps,
                  (std::vector<Lamp>{Lamp::yellow, Lamp::green, Lamp::yellow, Lamp::green, Lamp::yellow, Lamp::red}));
    }
    for (const char* line : {"SYNC IR\n", "Attribute Error : Waiting For iRacing...\n",
                             "Type Error : Waiting For iRacing...\n", "stop sync ir\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    // After the game has gone, a session that kept looking for it must not have left a region
    // under its name.
    EXPECT_FALSE(SharedMemory::open_existing(name));
}

}  // namespace
}  // namespace velmorane::sync
