// Le Mans Ultimate's bridge: the player's car in the game's page "LMU_Data", rFactor 2's datagram
// made from it, and sessions against stand-in pages on loopback. The stand-in pages are written
// at the offsets of the game's layout, given here as numbers.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <thread>

#include "core/games/rfactor2/lmu.h"
#include "core/platform/udp.h"
#include "core/sync/bytes.h"
#include "support/rf2_stand_in.h"
#include "support/sync_test_support.h"

namespace velmorane::sync {
namespace {

using namespace std::chrono_literals;
using testing::bytes;
using testing::count;
using testing::FakeHost;
using testing::receive;
using testing::receive_for;
using testing::turned_by;
using testing::unique_name;
using testing::wait_until;

// Names of the test's own for the page, its events and its lock.
struct UniqueLmuNames : LmuNames {
    UniqueLmuNames() {
        data = unique_name("velmorane_test_LMU_Data");
        data_event = data + "_Event";
        hold_event = data + "_HoldEvent";
        ready_event = data + "_DataEvent";
        lock_data = data + "_LockData";
        lock_event = data + "_LockEvent";
    }
    ~UniqueLmuNames() {
        platform::SharedMemory::remove(data);
        platform::SharedMemory::remove(lock_data);
    }
};

// One car as a record holds it.
struct Car {
    std::int32_t id = 0;
    double elapsed = 0;
    Rf2Vec3 vel, accel;
    std::array<Rf2Vec3, 3> ori = turned_by(0);
};

// A car pitched, rolled and turned: orientation rows of R = Ry(yaw) Rx(pitch) Rz(roll).
std::array<Rf2Vec3, 3> tilted(double pitch, double roll, double yaw) {
    const double cp = std::cos(pitch), sp = std::sin(pitch), cr = std::cos(roll), sr = std::sin(roll),
                 cy = std::cos(yaw), sy = std::sin(yaw);
    // Rz(roll), Rx(pitch), Ry(yaw) multiplied out.
    return {{{cy * cr + sy * sp * sr, -cy * sr + sy * sp * cr, sy * cp},
             {cp * sr, cp * cr, -sp},
             {-sy * cr + cy * sp * sr, sy * sr + cy * sp * cr, cy * cp}}};
}

// The game's side of "LMU_Data", as the game lays it out, removed with the object.
class LmuPage {
public:
    explicit LmuPage(const std::string& name, std::size_t size = 324824)
        : memory_(platform::SharedMemory::open(name, size, platform::SharedMemory::Access::read_write)) {
        put_i32(at(64), 0x10300);  // generic.gameVersion
    }
    std::byte* at(std::size_t offset) { return memory_.data() + offset; }

    void set_game_version(std::int32_t version) { put_i32(at(64), version); }
    void set_game_phase(std::uint8_t phase) { *at(1632 + 108) = std::byte{phase}; }
    // telemetry.activeVehicles, playerVehicleIdx, playerHasVehicle.
    void set_telemetry_head(std::uint8_t active, std::uint8_t player, bool has_vehicle) {
        *at(128464) = std::byte{active};
        *at(128465) = std::byte{player};
        *at(128466) = std::byte{std::uint8_t(has_vehicle ? 1 : 0)};
    }
    // scoringInfo.mNumVehicles and the scoring entries' mID, the one at `player` flagged mIsPlayer.
    void set_scoring(const std::vector<std::int32_t>& ids, std::optional<std::size_t> player) {
        put_i32(at(1632 + 104), std::int32_t(ids.size()));
        for (std::size_t k = 0; k < ids.size(); ++k) {
            put_i32(at(2192 + k * 584), ids[k]);
            *at(2192 + k * 584 + 196) = std::byte{std::uint8_t(player == k ? 1 : 0)};
        }
    }
    static void write_record(std::byte* record, const Car& car) {
        put_i32(record, car.id);
        put_f64(record + 12, car.elapsed);
        const auto vec = [&](std::size_t offset, const Rf2Vec3& v) {
            put_f64(record + offset, v.x);
            put_f64(record + offset + 8, v.y);
            put_f64(record + offset + 16, v.z);
        };
        vec(184, car.vel);
        vec(208, car.accel);
        for (std::size_t row = 0; row < 3; ++row) vec(232 + 24 * row, car.ori[row]);
    }
    std::byte* record(std::size_t i) { return at(128468 + i * 1888); }
    void set_car(std::size_t i, const Car& car) { write_record(record(i), car); }

private:
    platform::SharedMemory memory_;
};

// The datagram's ten floats as rFactor 2's bridge makes them of that car.
std::array<float, 10> expected_of(std::uint8_t phase, const Car& car) {
    const Attitude a = attitude(car.ori);
    return {float(phase),       float(a.pitch),     float(a.roll),    float(a.yaw),     float(car.accel.z),
            float(car.accel.x), float(car.accel.y), float(car.vel.x), float(car.vel.y), float(car.vel.z)};
}

std::array<float, 10> floats_of(const std::string& datagram) {
    std::array<float, 10> out{};
    for (std::size_t i = 0; i < 10; ++i) out[i] = get_f32(bytes(datagram) + 4 * i);
    return out;
}

// The simulator on `address`, port 12617. The programs of other suites hold that port on every
// address for a few seconds (their sessions send from it): the bind is tried again meanwhile.
platform::UdpReceiver simulator_on(const std::string& address) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    for (;;) {
        try {
            return platform::UdpReceiver(address, 12617);
        } catch (const std::exception&) {
            if (std::chrono::steady_clock::now() > end) throw;
            std::this_thread::sleep_for(50ms);
        }
    }
}

// Processes of the test's own.
struct Processes {
    std::map<platform::ProcessId, std::string> running;
    std::mutex mutex;

    ProcessView view() {
        return {[this] {
                    std::lock_guard<std::mutex> lock(mutex);
                    std::vector<platform::ProcessId> ids;
                    for (const auto& [id, name] : running) ids.push_back(id);
                    return ids;
                },
                [this](platform::ProcessId id) -> std::optional<std::string> {
                    std::lock_guard<std::mutex> lock(mutex);
                    const auto it = running.find(id);
                    if (it == running.end()) return std::nullopt;
                    return it->second;
                }};
    }
};

// --- The player's car ------------------------------------------------------------------------

TEST(LmuPlayer, TheGamesIndexUnlessTheFlaggedScoringEntryNamesAnotherActiveCar) {
    const std::vector<std::int32_t> ids{10, 11, 12, 13};
    EXPECT_EQ(lmu_player_record(true, 2, ids, std::nullopt), 2u);
    EXPECT_EQ(lmu_player_record(true, 2, ids, 12), 2u);
    EXPECT_EQ(lmu_player_record(true, 2, ids, 13), 3u);
    EXPECT_EQ(lmu_player_record(true, 2, ids, 10), 0u);
    EXPECT_EQ(lmu_player_record(true, 2, ids, 99), 2u);  // none has it: the game's index
    EXPECT_FALSE(lmu_player_record(false, 2, ids, 12));
    EXPECT_FALSE(lmu_player_record(true, 4, ids, 12));
    EXPECT_FALSE(lmu_player_record(true, 0, {}, std::nullopt));
}

TEST(LmuPlayer, ProcessAndUnit) {
    EXPECT_TRUE(names_lmu("Le Mans Ultimate.exe"));
    EXPECT_TRUE(names_lmu("le mans ultimate.EXE"));
    EXPECT_FALSE(names_lmu("Le Mans Ultimate"));
    EXPECT_FALSE(names_lmu("start_protected_game.exe"));
    EXPECT_EQ(lmu_unit.port, 12617);
    EXPECT_STREQ(lmu_unit.image_key, "lmu");
    EXPECT_STREQ(lmu_unit.adapter_name, "LMU_Func");
    ASSERT_TRUE(lmu_unit.datagram);
    EXPECT_EQ(&lmu_unit.datagram(), &rf2_datagram());
}

// --- Sessions ----------------------------------------------------------------------------------

class LmuSession : public ::testing::Test {
protected:
    std::shared_ptr<LmuBridge> bridge() { return std::make_shared<LmuBridge>(LmuSource{names, processes.view(), 0}); }
    // Four cars, the player's the third record and the second scoring entry.
    void four_cars(LmuPage& page) {
        page.set_game_phase(5);
        page.set_telemetry_head(4, 2, true);
        page.set_scoring({21, 23, 20, 22}, 1);
        page.set_car(0, {20, 1.0, {1, 2, 3}, {4, 5, 6}, turned_by(1.0)});
        page.set_car(1, {21, 1.0, {7, 8, 9}, {1, 1, 1}, turned_by(-1.0)});
        page.set_car(2, player);
        page.set_car(3, {22, 1.0, {-7, -8, -9}, {2, 2, 2}, turned_by(2.0)});
    }

    UniqueLmuNames names;
    Processes processes;
    FakeHost host;
    const Car player{23, 12.5, {1.5, -0.25, -42.0}, {0.75, -9.5, 3.25}, tilted(0.1, -0.2, 0.7)};
    const std::string waiting = "En attente de Le Mans Ultimate";
    const std::string success = "Synchronisation avec Le Mans Ultimate REUSSIE!";
    const std::string resumed = "Synchronisation avec Le Mans Ultimate REPRISE!";
};

TEST_F(LmuSession, SendsThePlayersCarAmongSeveralAsRFactor2sDatagram) {
    LmuPage page(names.data);
    four_cars(page);
    platform::UdpReceiver simulator = simulator_on("127.0.0.101");
    Session session(host, bridge());
    session.sync_mgr("127.0.0.101");
    const auto datagrams = receive(simulator, 3);
    session.sync_mgr("127.0.0.101");

    const auto expected = expected_of(5, player);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_NE(expected[i], 0.0f) << i;  // each angle checked
    ASSERT_EQ(datagrams.size(), 3u);
    for (const auto& d : datagrams) {
        ASSERT_EQ(d.size(), 40u);
        EXPECT_EQ(floats_of(d), expected);
    }
    EXPECT_NEAR(floats_of(datagrams[0])[1], 0.1, 1e-6);
    EXPECT_EQ(count(host, success), 1u);
    EXPECT_EQ(count(host, lmu_plugins_advice), 0u);
}

// The scoring entry flagged as the player's names another car than the game's index: that car's
// record is read, as rFactor 2's bridge finds the player's car by its id.
TEST_F(LmuSession, TheFlaggedScoringEntrysCarWinsOverTheGamesIndex) {
    LmuPage page(names.data);
    four_cars(page);
    page.set_telemetry_head(4, 1, true);  // record 1 (mID 21); the flagged entry says mID 23
    platform::UdpReceiver simulator = simulator_on("127.0.0.102");
    Session session(host, bridge());
    session.sync_mgr("127.0.0.102");
    const auto datagrams = receive(simulator, 2);
    session.sync_mgr("127.0.0.102");
    ASSERT_EQ(datagrams.size(), 2u);
    for (const auto& d : datagrams) EXPECT_EQ(floats_of(d), expected_of(5, player));
}

TEST_F(LmuSession, WithoutThePageWaitsYellowAndSaysOnceToEnableThePlugins) {
    platform::UdpReceiver simulator = simulator_on("127.0.0.103");
    Session session(host, bridge());
    session.sync_mgr("127.0.0.103");
    ASSERT_TRUE(wait_until([&] { return count(host, lmu_plugins_advice) == 1; }));
    EXPECT_TRUE(receive_for(simulator, 600ms).empty());               // several waiting cycles
    EXPECT_FALSE(platform::SharedMemory::open_existing(names.data));  // never created
    EXPECT_EQ(count(host, lmu_plugins_advice), 1u);
    EXPECT_EQ(count(host, waiting), 1u);
    EXPECT_EQ(host.lamps, std::vector<Lamp>{Lamp::yellow});

    // The game starts with its plug-ins on: the session resumes.
    LmuPage page(names.data);
    four_cars(page);
    ASSERT_TRUE(wait_until([&] { return count(host, resumed) == 1; }));
    EXPECT_TRUE(simulator.receive(5s));
    session.sync_mgr("127.0.0.103");
    EXPECT_EQ(count(host, lmu_plugins_advice), 1u);
    EXPECT_EQ(host.lamps, (std::vector<Lamp>{Lamp::yellow, Lamp::green, Lamp::red}));
}

TEST_F(LmuSession, NothingIsSentWithoutThePlayersCarAGameVersionOrAWholePage) {
    for (const int variant : {0, 1, 2, 3}) {
        SCOPED_TRACE(variant);
        FakeHost window;
        UniqueLmuNames own;
        LmuPage page(own.data, variant == 3 ? 300000 : 324824);
        page.set_game_phase(5);
        page.set_telemetry_head(4, 2, variant != 0);
        page.set_scoring({21, 23, 20, 22}, 1);
        page.set_car(2, player);
        if (variant == 1) page.set_game_version(0);
        if (variant == 2) page.set_telemetry_head(2, 2, true);  // the index past the active cars
        // variant 3: a page shorter than the game's (Windows reports whole pages of memory)
        platform::UdpReceiver simulator = simulator_on("127.0.0.104");
        Session session(window, std::make_shared<LmuBridge>(LmuSource{own, processes.view(), 0}));
        session.sync_mgr("127.0.0.104");
        ASSERT_TRUE(wait_until([&] { return count(window, waiting) == 1; }));
        EXPECT_TRUE(receive_for(simulator, 400ms).empty());
        session.sync_mgr("127.0.0.104");
        EXPECT_EQ(count(window, lmu_plugins_advice), 0u);  // the page is there
        EXPECT_EQ(window.lamps, (std::vector<Lamp>{Lamp::yellow, Lamp::red}));
    }
}

// A record whose clock has not moved is not new: what was sent is sent again, never the record's
// other values; once the clock moves, the record is.
TEST_F(LmuSession, ARecordWhoseClockStandsStillIsNotSentAsNew) {
    LmuPage page(names.data);
    four_cars(page);
    platform::UdpReceiver simulator = simulator_on("127.0.0.105");
    Session session(host, bridge());
    session.sync_mgr("127.0.0.105");
    ASSERT_EQ(receive(simulator, 1).size(), 1u);

    Car changed = player;
    changed.vel = {9, 9, 9};
    changed.accel = {-1, -2, -3};
    page.set_car(2, changed);  // the same mElapsedTime
    for (const auto& d : receive_for(simulator, 400ms)) EXPECT_EQ(floats_of(d), expected_of(5, player));

    changed.elapsed += 0.01;
    page.set_car(2, changed);
    ASSERT_TRUE(wait_until([&] {
        const auto d = simulator.receive(1s);
        return d && floats_of(d->bytes) == expected_of(5, changed);
    }));
    session.sync_mgr("127.0.0.105");
    EXPECT_EQ(count(host, success), 1u);
}

// The game writes the player's record while the bridge reads it: every datagram is one of the
// record's whole states, never a mix of two.
TEST_F(LmuSession, ARecordRewrittenWhileReadIsNeverSentHalfWritten) {
    LmuPage page(names.data);
    four_cars(page);
    Car a = player, b = player;
    b.vel = {-100, 200, -300};
    b.accel = {-0.5, 0.25, 8};
    b.ori = tilted(-0.4, 0.3, -2.5);
    std::array<std::byte, 304> state_a, state_b;
    LmuPage::write_record(state_a.data(), a);
    LmuPage::write_record(state_b.data(), b);

    platform::UdpReceiver simulator = simulator_on("127.0.0.106");
    // The game's writer: the record flipped between the two states byte by byte (some tens of
    // microseconds a flip), its clock moving at every flip, under the game's lock where there is
    // one; a rest of a few milliseconds between flips, as the game's updates come apart.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        auto lock = LmuLock::open(names);
        for (std::uint64_t n = 1; !stop; ++n) {
            std::array<std::byte, 304>& state = n % 2 ? state_a : state_b;
            put_f64(state.data() + 12, double(n));
            if (lock) lock->acquire(1000ms);
            volatile std::byte* record = page.record(2);
            for (std::size_t i = 0; i < state.size(); ++i) {
                record[i] = state[i];
                const auto next = std::chrono::steady_clock::now() + 200ns;
                while (std::chrono::steady_clock::now() < next) {
                }
            }
            if (lock) lock->release();
            std::this_thread::sleep_for(3ms);
        }
    });
    Session session(host, bridge());
    session.sync_mgr("127.0.0.106");
    const auto datagrams = receive_for(simulator, 2s);
    session.sync_mgr("127.0.0.106");
    stop = true;
    writer.join();

    ASSERT_GE(datagrams.size(), 5u);
    const auto whole_a = expected_of(5, a), whole_b = expected_of(5, b);
    EXPECT_EQ(
        std::count_if(datagrams.begin(), datagrams.end(), [&](const auto& d) { return floats_of(d) == whole_b; }) > 0,
        true);  // the flips are seen
    for (const auto& d : datagrams) {
        const auto values = floats_of(d);
        EXPECT_TRUE(values == whole_a || values == whole_b) << ::testing::PrintToString(values);
    }
}

// The game's process ends while another program holds its page: the session waits.
TEST_F(LmuSession, TheGamesProcessEndingEndsTheSending) {
    processes.running = {{7, "Launcher.exe"}, {42, "Le Mans Ultimate.exe"}};
    LmuPage page(names.data);
    four_cars(page);
    platform::UdpReceiver simulator = simulator_on("127.0.0.107");
    Session session(host, bridge());
    session.sync_mgr("127.0.0.107");
    ASSERT_EQ(receive(simulator, 2).size(), 2u);
    {
        std::lock_guard<std::mutex> lock(processes.mutex);
        processes.running.erase(42);
    }
    ASSERT_TRUE(wait_until([&] { return count(host, waiting) == 1; }, 5s));
    receive_for(simulator, 100ms);  // those sent before
    EXPECT_TRUE(receive_for(simulator, 400ms).empty());
    session.sync_mgr("127.0.0.107");
    EXPECT_EQ(count(host, lmu_plugins_advice), 0u);
}

}  // namespace
}  // namespace velmorane::sync
