// rFactor 2's bridge: the plug-in's buffers, the version check, the running test, the player's
// car and its attitude, the datagram, and sessions against a stand-in game on loopback.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "core/games/rfactor2/rfactor2.h"
#include "core/platform/error.h"
#include "core/sync/bytes.h"
#include "support/rf2_stand_in.h"
#include "support/stand_in_process.h"
#include "support/sync_test_support.h"

namespace velmorane::sync {
namespace {

using namespace std::chrono_literals;
using testing::bytes;
using testing::bytes_at;
using testing::count;
using testing::FakeHost;
using testing::receive;
using testing::Rf2StandIn;
using testing::turned_by;
using testing::UniqueRf2Buffers;
using testing::wait_until;
using B4 = std::array<std::uint8_t, 4>;

const double pi = std::acos(-1.0);

// --- Texts, versions, names ------------------------------------------------------------------

TEST(Rf2Texts, AFieldIsReadUpToItsNulAsUtf8ElseWindows1252ElseUtf8WithoutWhatIsInvalid) {
    // The strings with embedded NULs are built with an explicit length, as a plain literal would
    // end at the first one; in the second case the literal's own terminator is the twelfth byte.
    // The surrogate ed a0 80 becomes í, a no-break space and € in Windows-1252, and the space
    // stays because it is not at the end. Byte 81 has no character in Windows-1252, so such a text
    // takes the last path and loses that byte. The literal before "12" is split so that the digit
    // 2 is not swallowed by the hex escape in front of it.
    const std::pair<std::string, std::string> cases[] = {
        {std::string("3.6.0.0\0\0\0\0\0", 12), "3.6.0.0"},
        {std::string("3.6\0.0.0\0\0\0", 12), "3.6"},
        {"3.6.0.0 \t\r\n\v\f", "3.6.0.0"},       // no NUL: the whole field, trailing white space removed
        {" 3.6.0.0", " 3.6.0.0"},                // leading white space kept
        {"3.6.0.0\xc2\xa0", "3.6.0.0"},          // UTF-8 no-break space
        {"3.6.0.0\xe2\x80\x83", "3.6.0.0"},      // UTF-8 em space
        {"3.6.0.0\xa0", "3.6.0.0"},              // not UTF-8: Windows-1252's no-break space
        {"3.6.0.0\x85", "3.6.0.0\xe2\x80\xa6"},  // Windows-1252's ellipsis is no space
        {"\xe9t\xe9", "\xc3\xa9t\xc3\xa9"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xe2\x82\xac"},  // a surrogate is no UTF-8: Windows-1252
        {"3.6.0.0\x81", "3.6.0.0"},                        // neither: the invalid bytes dropped
        {"1\x81\xe0\x80"
         "2\xf0\x9f\x98",
         "12"},
        {std::string(12, '\0'), ""},
    };
    // The size goes along with the pointer because a field filled to its last byte has no NUL to
    // stop at.
    for (const auto& [field, text] : cases)
        EXPECT_EQ(field_text(reinterpret_cast<const std::byte*>(field.data()), field.size()), text) << field;
}

TEST(Rf2Texts, VersionsFrom3600OnFourDecimalParts) {
    const std::pair<const char*, bool> cases[] = {
        {"3.6.0.0", true},    {"3.10.0.0", true},  {"3.7.15.1", true},   {"4.0.0.0", true},  {"03.06.00.00", true},
        {"2.99.999.0", true},  // each part weighs a hundred times the next
        {"3.5.99.99", false}, {"3.6", false},      {"3.6.0.0.1", false}, {"", false},        {"3.6.0.x", false},
        {"3.6..0", false},    {"3.6.0.-1", false}, {"3.6.0.+1", false},  {"2.9.0.0", false}, {"3,6,0,0", false},
    };
    for (const auto& [text, supported] : cases) EXPECT_EQ(version_supported(text), supported) << text;
}

TEST(Rf2Texts, TheGameGoesByItsExecutablesName) {
    // The name must begin with "rFactor2.exe", in either case, and may go on after it. The
    // launcher and the dedicated server are refused because something stands between "rFactor2"
    // and ".exe".
    const std::pair<const char*, bool> cases[] = {
        {"rFactor2.exe", true},
        {"RFACTOR2.EXE", true},
        {"rfactor2.exe", true},
        {"rFactor2.exe.old", true},
        {"rFactor2 Launcher.exe", false},
        {"rFactor2Launcher.exe", false},
        {"rFactor2 Dedicated.exe", false},
        {"Launch rFactor2.exe", false},
        {"rFactor2.ex", false},
        {"", false},
    };
    for (const auto& [name, game] : cases) EXPECT_EQ(names_the_game(name), game) << name;
}

// --- The reader -------------------------------------------------------------------------------

// Processes of the test's own: ids and names, with the calls counted.
struct Processes {
    // Tests change this map while a reader is alive, and the reader sees the change at its next
    // search or look-up. Being a map, it lists the processes by ascending id.
    std::map<platform::ProcessId, std::string> running;
    // Counted apart because the reader spaces them differently: a look-up asks about one known id,
    // a search goes through the whole list.
    int searches = 0, lookups = 0;

    // Both callbacks hold a pointer to this object, so it must outlive each reader given the view
    // and must not move meanwhile.
    ProcessView view() {
        return {[this] {
                    ++searches;
                    std::vector<platform::ProcessId> ids;
                    for (const auto& [id, name] : running) ids.push_back(id);
                    // No test puts id 3 in the map, so its look-up finds nothing; a search must
                    // pass over such an id and not fail.
                    ids.push_back(3);  // ends between the listing and the look-up
                    return ids;
                },
                [this](platform::ProcessId id) -> std::optional<std::string> {
                    // Counted before the id is searched for, so that look-ups of vanished
                    // processes count too.
                    ++lookups;
                    const auto it = running.find(id);
                    if (it == running.end()) return std::nullopt;
                    return it->second;
                }};
    }
};

class Rf2Reader : public ::testing::Test {
protected:
    UniqueRf2Buffers names;
    Processes processes;
};

// One reader answers all the cases, so each verdict must come from the buffer as it is at the
// call, not from an earlier answer. A supported version is not enough: the 64-bit flag must be set
// as well, as the two 32-bit cases show.
TEST_F(Rf2Reader, TheVersionCheckReadsTheExtendedBuffer) {
    Rf2StandIn game(names);
    SimInfoAPI reader(names, processes.view());
    EXPECT_FALSE(reader.versionCheck());  // zero-filled
    const struct {
        const char* version;
        bool is_64bit, verified;
    } cases[] = {{"3.6.0.0", true, true},     {"3.10.0.0", true, true},   {"3.5.99.99", true, false},
                 {"3.6", true, false},        {"3.6.0.0.1", true, false}, {"3.6.0.0", false, false},
                 {"11.22.33.44", true, true}, {"3.7.15.1", false, false}};
    for (const auto& c : cases) {
        game.set_version(c.version, c.is_64bit);
        EXPECT_EQ(reader.versionCheck(), c.verified) << c.version << (c.is_64bit ? "" : " 32-bit");
        // The availability follows the version check, so a buffer that merely exists does not
        // count as the plug-in.
        EXPECT_EQ(reader.isSharedMemoryAvailable(), c.verified);
    }
}

TEST_F(Rf2Reader, BuffersCreatedZeroFilledAtTheirSizesOrOpenedAsThePluginLeftThem) {
    SimInfoAPI reader(names, processes.view());
    // Only the first element spells out std::pair; the braces after it take their type from that
    // one.
    for (const auto& [name, size] : {std::pair{names.telemetry, rf2::telemetry_size},
                                     {names.scoring, rf2::scoring_size},
                                     {names.extended, rf2::extended_size}}) {
        const auto seen = platform::SharedMemory::open_existing(name);
        ASSERT_TRUE(seen) << name;
        // A lower bound, as a mapping may be rounded up to whole memory pages.
        EXPECT_GE(seen->size(), size) << name;
        // Filled with ones beforehand, so that a read that copied nothing, or too little, would
        // leave bytes that are not zero.
        std::vector<std::byte> all(size, std::byte{1});
        seen->read(0, all.data(), size);
        EXPECT_EQ(std::count(all.begin(), all.end(), std::byte{0}), static_cast<long>(size)) << name;
    }
    // Both answers follow from the zeros: the phase is 0, and with no entry flagged the player
    // falls back to entry 49.
    EXPECT_EQ(reader.game_phase(), 0);
    EXPECT_EQ(reader.player_index(), 49u);
}

TEST_F(Rf2Reader, ABufferSmallerThanTheLayoutIsRefused) {
    // Kept in a variable so that the mapping still exists when the constructor opens the same
    // name. Reading the scoring layout from 4096 bytes would run past its end, hence the exception
    // at construction instead of a failure later.
    const auto small = platform::SharedMemory::open(names.scoring, 4096, platform::SharedMemory::Access::read_write);
    EXPECT_THROW(SimInfoAPI(names, processes.view()), platform::PlatformError);
}

// The plug-in's buffer is asked first and settles the matter, so the process counters must stand
// still after construction. The 500 calls go well beyond the 200 after which a reader without the
// game searches the list again.
TEST_F(Rf2Reader, WhileThePluginPassesNoProcessIsLookedAt) {
    Rf2StandIn game(names);
    game.set_version("3.7.15.1");
    SimInfoAPI reader(names, processes.view());
    EXPECT_EQ(processes.searches, 1);  // once, at the start
    for (int call = 0; call < 500; ++call) ASSERT_TRUE(reader.isRF2running());
    EXPECT_EQ(processes.searches, 1);
    // The map is empty, so the only id listed is 3, whose look-up finds nothing.
    EXPECT_EQ(processes.lookups, 1);  // the one process of the search
}

// A known process is checked by its id at every fifth call and the answers between repeat the last
// one, so a change shows late. The game quits before call 7, but calls 7 to 10 still say true and
// the 11th finds it gone. It is back before call 100 and is found only by the search of call 212.
// That search does not change the answer yet; the look-up at call 217 does.
TEST_F(Rf2Reader, WithoutThePluginTheGamesProcessDecidesLookedUpEveryFifthCall) {
    // The launcher has the lower id and is listed first, so the search must go on past it to the
    // game.
    processes.running = {{7, "rFactor2 Launcher.exe"}, {42, "RFACTOR2.EXE"}};
    SimInfoAPI reader(names, processes.view());
    std::vector<bool> answers;
    std::vector<int> lookups_before;
    const auto call = [&] {
        lookups_before.push_back(processes.lookups);
        answers.push_back(reader.isRF2running());
    };
    // Taken after construction, whose own search has already made look-ups that must not be
    // counted with those of the calls.
    const int start_lookups = processes.lookups;
    for (int i = 1; i <= 10; ++i) {
        // Between the look-ups of calls 6 and 11, to make the delay visible.
        if (i == 7) processes.running.erase(42);  // the game quits
        call();
    }
    call();  // the 11th: the game is looked up and found gone
    for (int i = 12; i <= 99; ++i) call();
    processes.running[50] = "rFactor2.exe";  // and comes back
    for (int i = 100; i <= 220; ++i) call();

    for (int i = 1; i <= 220; ++i) {
        const bool expected = i <= 10 || i >= 217;
        ASSERT_EQ(answers[i - 1], expected) << "call " << i;
    }
    // Looked up by id at the 1st, 6th and 11th calls; the list searched at the 12th and the
    // 212th, the game found at the 212th and looked up at the 217th.
    EXPECT_EQ(lookups_before[1] - start_lookups, 1);
    // Index n holds the count just before call n + 1. The difference between indexes 1 and 5
    // therefore covers calls 2 to 5, which look nothing up, and the one between 5 and 6 covers
    // call 6 alone.
    EXPECT_EQ(lookups_before[5] - lookups_before[1], 0);
    EXPECT_EQ(lookups_before[6] - lookups_before[5], 1);
    EXPECT_EQ(lookups_before[11] - lookups_before[10], 1);
    // One at construction, then those of calls 12 and 212.
    EXPECT_EQ(processes.searches, 3);
}

// Searching the whole list is the costly step, so it is spaced out when it finds nothing. The
// search at construction does not delay the next one: the first call searches again at once.
TEST_F(Rf2Reader, WithoutAnyGameProcessTheListIsSearchedOnceIn200Calls) {
    processes.running = {{7, "rFactor2 Launcher.exe"}, {9, "explorer.exe"}};
    SimInfoAPI reader(names, processes.view());
    for (int call = 1; call <= 401; ++call) {
        ASSERT_FALSE(reader.isRF2running()) << call;
        // At the start, then on the 1st, 201st and 401st calls.
        ASSERT_EQ(processes.searches, 1 + (call >= 1) + (call >= 201) + (call >= 401)) << call;
    }
}

// Flags on entries 50 and 127 give 49 just as no flag does, because only entries 0 to 49 are
// examined.
TEST_F(Rf2Reader, ThePlayerIsTheFirstFlaggedOfFiftyEntriesElseEntry49) {
    Rf2StandIn game(names);
    SimInfoAPI reader(names, processes.view());
    const struct {
        std::optional<std::size_t> flagged;
        std::size_t player;
    } cases[] = {{3, 3}, {0, 0}, {49, 49}, {std::nullopt, 49}, {50, 49}, {127, 49}};
    for (const auto& c : cases) {
        game.set_player(c.flagged);
        // The 999 only labels the case without a flag in a failure message.
        EXPECT_EQ(reader.player_index(), c.player) << c.flagged.value_or(999);
    }
    // Of two flags, the lower entry's.
    game.set_players({30, 12});
    EXPECT_EQ(reader.player_index(), 12u);

    // The car read is the player's, at the telemetry buffer's same index.
    Rf2VehicleTelemetry car;
    car.mLocalVel = {1.5, -2.25, 30.125};
    car.mLocalAccel = {0.5, -9.81, 4.75};
    car.mOri = turned_by(0.75);
    game.set_car(12, car);
    // The neighbouring entry is emptied, so that reading one entry too low would give zeros.
    game.set_car(11, {});
    const Rf2VehicleTelemetry read = reader.playersVehicleTelemetry();
    EXPECT_EQ(read.mLocalVel.z, 30.125);
    EXPECT_EQ(read.mLocalAccel.y, -9.81);
    // Compared exactly, since the values are copied from the buffer and not computed again.
    EXPECT_EQ(read.mOri[2].x, std::sin(0.75));
    EXPECT_EQ(read.mOri[0].z, -std::sin(0.75));
}

// The plug-in writes the cars of a frame in the order the game hands them over: the player's car
// is the one with the player's mID, wherever it stands.
TEST_F(Rf2Reader, ThePlayersTelemetryIsTheEntryOfTheLastFrameWithThePlayersId) {
    Rf2StandIn game(names);
    SimInfoAPI reader(names, processes.view());
    game.set_scoring_ids({10, 4, 7});
    game.set_player(1);  // mID 4
    // In "beyond the frame's count" the id 4 stands at index 3 while the count is 3, so only
    // indexes 0 to 2 belong to the frame. Entries past the count may be left from an earlier frame
    // and must not match.
    const struct {
        const char* what;
        std::vector<std::int32_t> telemetry_ids;
        std::optional<std::int32_t> count;
        std::size_t entry;
    } cases[] = {
        {"arrival order", {10, 7, 4}, std::nullopt, 2},
        {"the scoring order", {10, 4, 7}, std::nullopt, 1},
        {"not in the frame: the scoring index", {10, 7}, std::nullopt, 1},
        {"beyond the frame's count", {10, 7, 9, 4}, 3, 1},
        {"an empty frame", {4}, 0, 1},
        {"a negative count", {4}, -1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game.set_telemetry_ids(c.telemetry_ids, c.count);
        EXPECT_EQ(reader.telemetry_index(), c.entry);
        // The order of the telemetry must not affect which scoring entry is the player's.
        EXPECT_EQ(reader.player_index(), 1u);
    }

    // A count beyond the 128 entries: all of them searched, no further.
    std::vector<std::int32_t> many(128, 1000);
    // The id is put in the very last entry, so a search that stops early misses it, and the count
    // of 5000 must be cut to 128 or the search would leave the array.
    many[127] = 4;
    game.set_telemetry_ids(many, 5000);
    EXPECT_EQ(reader.telemetry_index(), 127u);

    // The player's own id may be 0; and no entry flagged is entry 49, whatever mID the others have.
    game.set_scoring_ids({10, 0, 7});
    game.set_telemetry_ids({10, 7, 0});
    // An id of 0 is an ordinary one here, not a mark for "no player".
    EXPECT_EQ(reader.telemetry_index(), 2u);
    game.set_player(std::nullopt);
    EXPECT_EQ(reader.telemetry_index(), 49u);

    // The car read is the one found.
    game.set_player(1);
    Rf2VehicleTelemetry player, other;
    player.mOri = turned_by(0.5);
    other.mOri = turned_by(-1.0);
    game.set_car(2, player);
    // The decoy stands at the player's scoring index, so taking the car by that index would give
    // the sine of -1.0.
    game.set_car(1, other);
    EXPECT_EQ(reader.playersVehicleTelemetry().mOri[2].x, std::sin(0.5));
}

// Plug-ins 3.6.0.0 to 3.7.0.0 publish an Extended buffer of 10,144 bytes, 3.7.1.0 one of 10,148.
TEST_F(Rf2Reader, AnExtendedBufferOfAnOlderPluginIsReadAtItsOwnSize) {
    // The constructor must accept an Extended buffer shorter than the layout it knows, unlike the
    // scoring buffer, where a short one is refused.
    for (const std::size_t size : {rf2::extended_size_since_3_6, rf2::extended_size_since_3_6 + 4}) {
        SCOPED_TRACE(size);
        UniqueRf2Buffers buffers;
        Rf2StandIn game(buffers, size);
        game.set_version(size == rf2::extended_size_since_3_6 ? "3.6.0.0" : "3.7.1.0");
        SimInfoAPI reader(buffers, processes.view());
        EXPECT_TRUE(reader.versionCheck());
        game.set_version("3.6.0.0", false);
        // The version stays supported and only the flag changes, which shows that the flag too is
        // read from the shorter buffer.
        EXPECT_FALSE(reader.versionCheck());
    }
}

// --- Attitude and datagram --------------------------------------------------------------------

TEST(Rf2Datagram, ALevelCarTurnedByPsiHasYawPsiAndNoRollOrPitch) {
    // The angles reach both quadrants behind the car, where a plain arctangent of a ratio would
    // lose half a turn.
    for (const double psi : {0.0, 0.5, -0.5, pi / 2, -2.0, 3.0, pi}) {
        const Attitude a = attitude(turned_by(psi));
        EXPECT_NEAR(a.yaw, psi, 1e-15) << psi;
        EXPECT_EQ(a.roll, 0.0) << psi;
        EXPECT_EQ(a.pitch, 0.0) << psi;
        // Negative zero compares equal to zero, so its sign needs a test of its own. The datagram
        // carries that sign as a set bit.
        EXPECT_TRUE(std::signbit(a.pitch)) << psi;  // negative zero
    }
    // A car nosing down by 0.3 about its own x axis, and one leaning by 0.2 about its z axis.
    const double t = 0.3, r = 0.2;
    // The two turns fix the signs: nose down gives a negative pitch, -0.3, and this lean a
    // positive roll, 0.2.
    const Attitude down = attitude({{{1, 0, 0}, {0, std::cos(t), std::sin(t)}, {0, -std::sin(t), std::cos(t)}}});
    EXPECT_NEAR(down.pitch, -t, 1e-15);
    EXPECT_EQ(down.roll, 0.0);
    const Attitude leaning = attitude({{{std::cos(r), -std::sin(r), 0}, {std::sin(r), std::cos(r), 0}, {0, 0, 1}}});
    EXPECT_NEAR(leaning.roll, r, 1e-15);
    EXPECT_EQ(leaning.yaw, 0.0);
}

TEST(Rf2Datagram, TenFloatsInOrderEachRoundedFromItsDouble) {
    // Ten fields of four bytes at offsets 0 to 36 make up the 40 bytes, with no padding. The
    // acceleration goes out as z, x, y but the velocity as x, y, z, so the order cannot be taken
    // from the structures.
    const DatagramLayout& layout = rf2_datagram();
    EXPECT_EQ(layout.size, 40u);
    EXPECT_EQ(rfactor2_unit.port, 12617);
    const char* order[] = {"mGamePhase",    "pitch",         "roll",        "yaw",         "mLocalAccel.z",
                           "mLocalAccel.x", "mLocalAccel.y", "mLocalVel.x", "mLocalVel.y", "mLocalVel.z"};
    for (std::size_t i = 0; i < 10; ++i) {
        ASSERT_EQ(layout.fields[i].name, order[i]);
        EXPECT_EQ(layout.fields[i].offset, 4 * i);
        EXPECT_EQ(layout.fields[i].type, ValueType::float32);
    }

    Rf2VehicleTelemetry car;
    // Values that a float cannot hold exactly, to show the rounding: 1e-50 is below the smallest
    // float and becomes 0. Near 123,456,789 floats are 8 apart, so that value becomes 123,456,792.
    car.mLocalAccel = {0.1, -9.81, 1e-50};
    car.mLocalVel = {1.0 / 3, 123456789.0, -0.0};
    car.mOri = turned_by(pi / 2);
    Rf2Datagram d;
    // A pattern that no expected field has, so that a field left unwritten shows.
    d.fill(std::byte{0xAA});
    build_rf2_datagram(9, car, d);
    // The float 9 is 0x41100000, sent with its lowest byte first.
    EXPECT_EQ(bytes_at(d.data()), (B4{0x00, 0x00, 0x10, 0x41}));       // 9
    EXPECT_EQ(bytes_at(d.data() + 4), (B4{0x00, 0x00, 0x00, 0x80}));   // pitch: -0
    EXPECT_EQ(bytes_at(d.data() + 8), (B4{0x00, 0x00, 0x00, 0x00}));   // roll
    EXPECT_EQ(bytes_at(d.data() + 12), (B4{0xDB, 0x0F, 0xC9, 0x3F}));  // yaw: pi/2
    EXPECT_EQ(bytes_at(d.data() + 16), (B4{0x00, 0x00, 0x00, 0x00}));  // accel z: 1e-50 underflows
    EXPECT_EQ(bytes_at(d.data() + 20), (B4{0xCD, 0xCC, 0xCC, 0x3D}));  // accel x: 0.1
    EXPECT_EQ(get_f32(d.data() + 24), -9.81f);
    EXPECT_EQ(bytes_at(d.data() + 28), (B4{0xAB, 0xAA, 0xAA, 0x3E}));  // 1/3
    EXPECT_EQ(get_f32(d.data() + 32), 123456792.0f);                   // the nearest float
    EXPECT_EQ(bytes_at(d.data() + 36), (B4{0x00, 0x00, 0x00, 0x80}));
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(read_value(d.data(), layout.fields[i]), static_cast<double>(get_f32(d.data() + 4 * i)));
}

// --- Sessions ---------------------------------------------------------------------------------

// A session's bridge on the test's buffers and processes, sending from a port of the system's
// choosing (the simulator's port is taken by the test's receiver).
class Rf2Session : public ::testing::Test {
protected:
    // The bridge holds callbacks into this fixture's processes, so a test's session must end
    // before the fixture does, as a local one does.
    std::shared_ptr<Rf2Bridge> bridge(std::uint16_t local_port = 0) {
        return std::make_shared<Rf2Bridge>(Rf2Source{names, processes.view(), local_port});
    }

    UniqueRf2Buffers names;
    Processes processes;
    FakeHost host;
    const std::string waiting = "En attente de rFactor2";
    const std::string success = "Synchronisation avec rFactor2 REUSSIE!";
    const std::string resumed = "Synchronisation avec rFactor2 REPRISE!";
};

TEST_F(Rf2Session, StartedBeforeTheGameWaitsThenResumesAndSendsThePlayersCar) {
    // Bound before the session starts, so that no datagram is lost. The tests use different
    // loopback addresses, which lets them share the port number.
    platform::UdpReceiver simulator("127.0.0.61", 12617);
    Session session(host, bridge());
    // The same call starts a stopped session and stops a running one, which is why each test makes
    // it twice.
    session.sync_mgr("127.0.0.61");
    ASSERT_TRUE(wait_until([&] { return count(host, waiting) == 1; }));
    EXPECT_EQ(host.lamps, std::vector<Lamp>{Lamp::yellow});
    EXPECT_FALSE(simulator.receive(300ms));

    Rf2StandIn game(names);
    game.set_game_phase(5);
    game.set_player(std::nullopt);  // none flagged: entry 49
    Rf2VehicleTelemetry car;
    car.mLocalVel = {1.5, -0.25, -42.0};
    car.mLocalAccel = {0.75, -9.5, 3.25};
    car.mOri = turned_by(0.5);
    game.set_car(49, car);
    game.set_car(0, {});
    // Written last, because the version is what makes the reader accept the plug-in: the phase and
    // the car are then complete before the first datagram.
    game.set_version("3.7.15.1");
    ASSERT_TRUE(wait_until([&] { return count(host, resumed) == 1; }));
    const auto datagrams = receive(simulator, 3);
    session.sync_mgr("127.0.0.61");

    // Phase, pitch, roll, yaw; acceleration z, x, y; velocity x, y, z.
    const float expected[] = {5, -0.0f, 0, 0.5f, 3.25f, 0.75f, -9.5f, 1.5f, -0.25f, -42};
    ASSERT_EQ(datagrams.size(), 3u);
    for (const auto& d : datagrams) {
        ASSERT_EQ(d.size(), 40u);
        for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(get_f32(bytes(d) + 4 * i), expected[i]) << i;
        // The comparison of floats above cannot tell -0 from 0, so the bytes of the pitch are
        // checked as well.
        EXPECT_EQ(bytes_at(bytes(d) + 4), (B4{0x00, 0x00, 0x00, 0x80}));
    }
    EXPECT_EQ(host.snapshot_lines(), (std::vector<std::string>{"Synchronisation en cours...", waiting, resumed,
                                                               "Synchronisation STOPPEE!", spacer}));
    EXPECT_EQ(host.lamps, (std::vector<Lamp>{Lamp::yellow, Lamp::green, Lamp::red}));
}

// A port of the system's that no socket holds now.
std::uint16_t free_port() { return platform::UdpReceiver("0.0.0.0", 0).port(); }

TEST_F(Rf2Session, TheGameRunningWithThePluginAtStartSucceedsFromItsOwnPort) {
    Rf2StandIn game(names);
    game.set_player(0);
    game.set_car(0, {{0, 0, -20}, {0, 0, 0}, turned_by(-2.0)});
    game.set_version("3.6.0.0");
    platform::UdpReceiver simulator("127.0.0.62", 12617);
    const std::uint16_t local_port = free_port();
    // With a port other than 0 the bridge must send from exactly that one, which the receiver
    // reads off the datagram as its sender.
    Session session(host, bridge(local_port));
    session.sync_mgr("127.0.0.62");
    const auto first = simulator.receive(5s);
    ASSERT_TRUE(first);
    ASSERT_TRUE(wait_until([&] { return count(host, success) == 1; }));  // handed over after the send
    session.sync_mgr("127.0.0.62");

    EXPECT_EQ(first->sender_port, local_port);
    EXPECT_EQ(first->bytes.size(), 40u);
    // Offset 12 is the fourth float, the yaw, and offset 36 the tenth, the velocity along z.
    EXPECT_EQ(get_f32(bytes(first->bytes) + 12), -2.0f);  // yaw
    EXPECT_EQ(get_f32(bytes(first->bytes) + 36), -20.0f);
    EXPECT_EQ(host.snapshot_lines(),
              (std::vector<std::string>{"Synchronisation en cours...", success, "Synchronisation STOPPEE!", spacer}));
    EXPECT_EQ(host.lamps, (std::vector<Lamp>{Lamp::green, Lamp::red}));
}

// A plug-in 3.6.0.0 (its Extended buffer 10,144 bytes long) and three cars, handed over by the
// game in another order than the scoring order: the player's car goes to the simulator.
TEST_F(Rf2Session, ThePlayersCarIsFoundByItsIdWithAPluginOf3600) {
    Rf2StandIn game(names, rf2::extended_size_since_3_6);
    game.set_game_phase(5);
    // The player is scoring entry 0 with mID 2, which stands at telemetry entry 2. Entry 0 of the
    // telemetry belongs to another car, so taking the scoring index would send 1, 2, 3 as the
    // velocity.
    game.set_scoring_ids({2, 0, 1});
    game.set_player(0);  // mID 2
    game.set_telemetry_ids({0, 1, 2});
    game.set_car(0, {{1, 2, 3}, {4, 5, 6}, turned_by(1.0)});
    game.set_car(1, {{7, 8, 9}, {1, 1, 1}, turned_by(-1.0)});
    game.set_car(2, {{0.5, -0.25, -30}, {0.75, -9.5, 3.25}, turned_by(0.25)});
    game.set_version("3.6.0.0");
    platform::UdpReceiver simulator("127.0.0.66", 12617);
    Session session(host, bridge());
    session.sync_mgr("127.0.0.66");
    const auto datagrams = receive(simulator, 2);
    session.sync_mgr("127.0.0.66");

    const float expected[] = {5, -0.0f, 0, 0.25f, 3.25f, 0.75f, -9.5f, 0.5f, -0.25f, -30};
    ASSERT_EQ(datagrams.size(), 2u);
    for (const auto& d : datagrams) {
        ASSERT_EQ(d.size(), 40u);
        for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(get_f32(bytes(d) + 4 * i), expected[i]) << i;
    }
    EXPECT_EQ(count(host, success), 1u);
}

void expect_ten_zeros_with_negative_zero_pitch(const std::vector<std::string>& datagrams) {
    // Without this the loop over an empty list would pass without checking anything.
    ASSERT_FALSE(datagrams.empty());
    for (const auto& d : datagrams) {
        ASSERT_EQ(d.size(), 40u);
        // The pitch fills bytes 4 to 7 and its sign bit is in the last of them, hence 0x80 at byte
        // 7 alone.
        for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(d[i], i == 7 ? '\x80' : '\0') << "byte " << i;
    }
}

TEST_F(Rf2Session, TheGameWithoutThePluginSendsZerosWhileItsProcessRuns) {
    processes.running = {{7, "rFactor2 Launcher.exe"}, {42, "rFactor2.exe"}};
    platform::UdpReceiver simulator("127.0.0.63", 12617);
    Session session(host, bridge());
    session.sync_mgr("127.0.0.63");
    const auto datagrams = receive(simulator, 3);
    session.sync_mgr("127.0.0.63");
    expect_ten_zeros_with_negative_zero_pitch(datagrams);
    EXPECT_EQ(count(host, success), 1u);
}

// The same with a process that the system names "rFactor2.exe".
TEST_F(Rf2Session, TheGamesProcessIsFoundAmongTheSystemsOwn) {
    testing::StandInProcess game(VELMORANE_RF2_STAND_IN, {"--no-plugin"});
    ASSERT_TRUE(game.started());
    platform::UdpReceiver simulator("127.0.0.64", 12617);
    // The empty view makes the reader turn to the system's list of processes instead of the
    // fixture's.
    Session session(host, std::make_shared<Rf2Bridge>(Rf2Source{names, ProcessView{}, 0}));
    session.sync_mgr("127.0.0.64");
    const auto datagrams = receive(simulator, 2);
    session.sync_mgr("127.0.0.64");
    expect_ten_zeros_with_negative_zero_pitch(datagrams);
}

TEST_F(Rf2Session, ABroadcastAddressIsAccepted) {
    Rf2StandIn game(names);
    game.set_version("3.7.15.1");
    // A socket must be given leave to broadcast before it may send to such an address, so a
    // datagram arriving here shows that the bridge's socket has it.
    platform::UdpReceiver simulator("127.255.255.255", 12617);
    Session session(host, bridge());
    session.sync_mgr("127.255.255.255");
    const auto datagrams = receive(simulator, 1);
    session.sync_mgr("127.255.255.255");
    ASSERT_EQ(datagrams.size(), 1u);
    EXPECT_EQ(datagrams[0].size(), 40u);
}

TEST_F(Rf2Session, APortTakenOrABufferTooSmallInterruptsTheSessionBeforeAnyDatagram) {
    platform::UdpReceiver simulator("127.0.0.65", 12617);
    for (const bool port_taken : {true, false}) {
        SCOPED_TRACE(port_taken ? "port taken" : "buffer too small");
        // A window of its own for each pass, so that the lines and the count of interruptions
        // start from nothing.
        FakeHost window;
        UniqueRf2Buffers buffers;
        // Both holders are declared before the session and so destroyed after it: the port stays
        // taken, or the small buffer in place, for as long as the session runs.
        std::optional<platform::UdpReceiver> holder;
        std::optional<platform::SharedMemory> small;
        std::uint16_t local_port = 0;
        if (port_taken) {
            holder.emplace("0.0.0.0", 0);
            local_port = holder->port();
        } else {
            small = platform::SharedMemory::open(buffers.telemetry, 1000, platform::SharedMemory::Access::read_write);
        }
        Session session(window, std::make_shared<Rf2Bridge>(Rf2Source{buffers, processes.view(), local_port}));
        session.sync_mgr("127.0.0.65");
        ASSERT_TRUE(wait_until([&] { return window.interruptions == 1; }));
        // The interruption does not put the session back to rest by itself; this second call does,
        // and adds the line saying that it stopped.
        session.sync_mgr("127.0.0.65");
        EXPECT_EQ(window.snapshot_lines(),
                  (std::vector<std::string>{"Synchronisation en cours...", "Synchronisation INTERROMPUE!",
                                            "Synchronisation STOPPEE!", spacer}));
        EXPECT_TRUE(session.interrupted());
    }
    // One receiver listens through both passes, so a single wait at the end covers them.
    EXPECT_FALSE(simulator.receive(200ms));
}

}  // namespace
}  // namespace velmorane::sync
