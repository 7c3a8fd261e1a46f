#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "core/games/acc/evo.h"
#include "core/sync/bytes.h"
#include "support/stand_in_process.h"
#include "support/sync_test_support.h"
#include "support/unique_name.h"

namespace velmorane::sync {
namespace {

using namespace std::chrono_literals;
using testing::bytes;
using testing::count;
using testing::FakeHost;
using testing::GamePage;
using testing::receive;
using testing::unique_name;
using testing::wait_until;

float value(const Datagram& d, std::size_t index) { return get_f32(d.data + 4 * index); }

// EVO's physics page as the game writes it, 800 bytes: packetId at 0, gear at 16, speed at 28,
// accG at 44, wheelLoadFL at 72, pitch at 212, waterTemp at 712, the four brake torques at
// 716..731, discLifeRR at 768, and EVO's own values past 772.
void write_evo_sample(GamePage& page, std::int32_t packet_id) {
    put_i32(page.at(0), packet_id);
    put_i32(page.at(16), 3);         // gear
    put_f32(page.at(28), 154.5f);    // speed
    put_f32(page.at(44), 0.75f);     // accG, first axis
    put_f32(page.at(48), -1.25f);    // second
    put_f32(page.at(52), 0.5f);      // third
    put_f32(page.at(72), 1440.0f);   // wheelLoadFL
    put_f32(page.at(212), -0.125f);  // pitch
    put_f32(page.at(712), 91.0f);    // waterTemp
    put_f32(page.at(716), 1800.0f);  // brake torques, N·m
    put_f32(page.at(720), 1750.0f);
    put_f32(page.at(724), 900.0f);
    put_f32(page.at(728), 880.0f);
    put_f32(page.at(768), 0.875f);  // discLifeRR
    put_i32(page.at(776), 1);       // past Competizione's values
}

// The datagram's index of each value written above.
void expect_evo_sample(const Datagram& d, std::int32_t packet_id) {
    ASSERT_EQ(d.size, 772u);
    EXPECT_EQ(value(d, 81), float(packet_id));      // packetId
    EXPECT_EQ(value(d, 64), 3.0f);                  // gear
    EXPECT_EQ(value(d, 103), 154.5f);               // speed
    EXPECT_EQ(value(d, 12), 0.75f);                 // accGX, as the page gives it
    EXPECT_EQ(value(d, 13), -1.25f);                // accGY
    EXPECT_EQ(value(d, 14), 0.5f);                  // accGZ
    EXPECT_EQ(value(d, 181), 4.0f);                 // wheelLoadFL, scaled
    EXPECT_EQ(value(d, 88), -0.125f);               // pitch
    EXPECT_EQ(value(d, 176), 91.0f);                // waterTemp
    EXPECT_EQ(value(d, 44), float(0.875 / 360.0));  // discLifeRR, scaled
    for (std::size_t brake = 21; brake <= 24; ++brake) EXPECT_EQ(value(d, brake), 0.0f) << brake;
}

TEST(EvoBridge, ReadsTheNewPageAsCompetizioneDoesButSendsNoBrakePressure) {
    GamePage game(800);
    write_evo_sample(game, 12);
    EvoBridge bridge(game.name, unique_name("Local\\velmorane_test_absent"));
    expect_evo_sample(bridge.read(), 12);
    EXPECT_FALSE(bridge.holds_old_page());

    put_i32(game.at(0), 0);
    EXPECT_FALSE(bridge.read());
}

// Every slot of the page non-zero: EVO's datagram is Competizione's but for the four brake
// values.
TEST(EvoBridge, EveryOtherValueIsCompetizionesBitForBit) {
    GamePage game(800);
    for (std::size_t offset = 0; offset < 800; offset += 4) put_f32(game.at(offset), float(offset + 7) / 8.0f);
    AccBridge competizione(game.name);
    EvoBridge evo(game.name, unique_name("Local\\velmorane_test_absent"));
    const Datagram acc_datagram = competizione.read();
    const Datagram evo_datagram = evo.read();
    ASSERT_EQ(acc_datagram.size, 772u);
    ASSERT_EQ(evo_datagram.size, 772u);
    for (std::size_t i = 0; i < 193; ++i) {
        if (i >= 21 && i <= 24) {
            EXPECT_NE(value(acc_datagram, i), 0.0f) << i;
            EXPECT_EQ(value(evo_datagram, i), 0.0f) << i;
        } else {
            EXPECT_EQ(std::memcmp(acc_datagram.data + 4 * i, evo_datagram.data + 4 * i, 4), 0) << i;
        }
    }
}

TEST(EvoBridge, KnowsTheGameByEitherExecutableNameWhateverTheCase) {
    EXPECT_TRUE(names_evo("AssettoCorsaEVO.exe"));
    EXPECT_TRUE(names_evo("assettocorsaevo.EXE"));
    EXPECT_TRUE(names_evo("Assetto Corsa EVO.exe"));
    EXPECT_FALSE(names_evo("AC2-Win64-Shipping.exe"));
    EXPECT_FALSE(names_evo("acr.exe"));
    EXPECT_FALSE(names_evo("AssettoCorsaEVO.exe.bak"));
}

// The old name is Competizione's: read only while a process named like EVO runs and the new page
// is absent. One test, so that no other runs the stand-in EVO meanwhile.
TEST(EvoBridge, ReadsTheOldNameOnlyWhileEvoRunsAndTheNewPageIsAbsent) {
    GamePage old_page(800);
    write_evo_sample(old_page, 5);
    const std::string new_name = unique_name("Local\\velmorane_test_evo_page");

    {
        SCOPED_TRACE("no EVO process");
        EvoBridge bridge(new_name, old_page.name);
        EXPECT_FALSE(bridge.read());
        EXPECT_FALSE(bridge.holds_page());
    }

    testing::StandInProcess evo(VELMORANE_EVO_STAND_IN, {});
    ASSERT_TRUE(evo.started());
    EvoBridge bridge(new_name, old_page.name);
    {
        SCOPED_TRACE("EVO running, the old page only");
        expect_evo_sample(bridge.read(), 5);
        EXPECT_TRUE(bridge.holds_old_page());
    }

    {
        SCOPED_TRACE("both pages: the new one wins");
        GamePage new_page(800);
        write_evo_sample(new_page, 9);
        EvoBridge both(new_page.name, old_page.name);
        expect_evo_sample(both.read(), 9);
        EXPECT_FALSE(both.holds_old_page());
    }

    {
        SCOPED_TRACE("the new page published while the old one is read");
        auto new_page = platform::SharedMemory::open(new_name, 800, platform::SharedMemory::Access::read_write);
        put_i32(new_page.data(), 21);
        ASSERT_TRUE(wait_until([&] {
            const Datagram d = bridge.read();
            return d && value(d, 81) == 21.0f;
        }));
        EXPECT_FALSE(bridge.holds_old_page());
        // Gone with the last handle on Windows, removed on Linux.
        bridge.close();
        platform::SharedMemory::remove(new_name);
    }

    {
        SCOPED_TRACE("EVO ended");
        EvoBridge old_reader(unique_name("Local\\velmorane_test_absent"), old_page.name);
        ASSERT_TRUE(old_reader.read());
        evo.end();
        EXPECT_TRUE(wait_until([&] { return !old_reader.read(); }));
        EXPECT_FALSE(old_reader.holds_page());
        EXPECT_FALSE(EvoBridge(new_name, old_page.name).read());
    }
}

TEST(EvoBridge, SessionSaysTheGamesNameAndSendsToPort9996) {
    GamePage game(800);
    platform::UdpReceiver simulator("127.0.0.27", 9996);
    FakeHost host;
    Session session(host, std::make_shared<EvoBridge>(game.name, unique_name("Local\\velmorane_test_absent")));
    const std::string waiting = "En attente d'Assetto Corsa EVO...";
    const std::string resumed = "Synchronisation avec Assetto Corsa EVO REPRISE!";

    session.sync_mgr("127.0.0.27");
    ASSERT_TRUE(wait_until([&] { return count(host, waiting) == 1; }));
    write_evo_sample(game, 1);
    ASSERT_TRUE(wait_until([&] { return count(host, resumed) == 1; }));
    const auto datagrams = receive(simulator, 1);
    ASSERT_EQ(datagrams.size(), 1u);
    ASSERT_EQ(datagrams[0].size(), 772u);
    EXPECT_EQ(get_f32(bytes(datagrams[0]) + 4 * 81), 1.0f);
    EXPECT_EQ(get_f32(bytes(datagrams[0]) + 4 * 21), 0.0f);
    session.sync_mgr("127.0.0.27");
    EXPECT_EQ(host.snapshot_lines(), (std::vector<std::string>{"Synchronisation en cours...", waiting, resumed,
                                                               "Synchronisation STOPPEE!", spacer}));
}

}  // namespace
}  // namespace velmorane::sync
