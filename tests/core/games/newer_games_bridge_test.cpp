/*
 * Runs the F1 and rally bridges inside live sessions over loopback UDP and checks what reaches a
 * simulator socket, what the console says and which lamps light. Each test binds the simulator
 * first, starts the session with sync_mgr, plays the game through StandInGame, then calls sync_mgr
 * again with the same address to stop. A first good datagram is usually repeated until one comes
 * through, so that the counts taken afterwards start from a working relay. FakeHost gathers lines
 * and lamps while the session runs, so its lamps are read under its mutex until the session has
 * been stopped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "core/games/hardware_settings/newer_games.h"
#include "core/sync/session.h"
#include "support/f1_standin.h"
#include "support/sync_test_support.h"

namespace velmorane::sync {
namespace {

using namespace std::chrono_literals;
using testing::count;
using testing::FakeHost;
using testing::wait_until;
using testing::f1::Frame;
using testing::f1::game_event;
using testing::f1::game_packet;
using testing::f1::Reader2019;
using testing::f1::value;

// A game on this PC: datagrams to the bridge's end, from a socket of its own. Each test's bridge
// listens on a loopback address of its own, as the tests run side by side.
struct StandInGame {
    platform::UdpSocket socket = platform::UdpSocket::unbound();
    // The address and port the bridge listens on, not the simulator's; it must equal the RelayEnd
    // given to the bridge under test.
    RelayEnd bridge;
    void send(const std::string& datagram) {
        // The parsed address is dereferenced unchecked, so bridge.ip has to be a valid IPv4
        // literal.
        socket.send_to(*parse_ipv4(bridge.ip), bridge.port, datagram.data(), datagram.size());
    }
};

// Sends `datagram` until the simulator receives something; returns what it received first.
std::string first_through(StandInGame& game, const std::string& datagram, platform::UdpReceiver& simulator) {
    // UDP drops what is sent before the bridge listens, so a single send could be lost; 250 tries
    // of 20 ms give it about 5 s.
    for (int i = 0; i < 250; ++i) {
        game.send(datagram);
        if (auto d = simulator.receive(20ms)) return d->bytes;
    }
    // An empty string means that nothing came through in all the tries.
    return {};
}

std::size_t unknown_lines(FakeHost& host) {
    std::size_t n = 0;
    // rfind with position 0 matches at the start of the line alone; the comparison adds 1 or 0.
    for (const auto& line : host.snapshot_lines()) n += line.rfind("Donn\u00e9es non reconnues", 0) == 0;
    return n;
}

// The format serves twice: as text it is what the bridge is told to expect, as a number it is what
// the frames carry.
struct GameCase {
    const char* game;
    int format;
    const char* simulator;
};

// The stand-in games send frames of every packet type, the player at 21: the simulator gets each
// frame's seven 2019 packets, at F1 2019's sizes, the player's car in slot 19.
TEST(F1Bridge, EveryFrameReachesTheSimulatorInFormat2019) {
    // One simulator address per case, so a datagram still under way from one session cannot be
    // counted in the next. The bridge's end is the same for the three, which needs each session
    // stopped before the next starts.
    const GameCase cases[] = {
        {"F1 22", 2022, "127.0.0.71"}, {"F1 24", 2024, "127.0.0.72"}, {"F1 25", 2025, "127.0.0.73"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game);
        FakeHost host;
        platform::UdpReceiver simulator(c.simulator, codemasters_port);
        Session session(
            host, std::make_shared<F1Bridge>(c.game, std::to_string(c.format), RelayEnd{"127.0.0.74", f1_local_port}));
        // The first call starts the session; the same call at the end of the loop body stops it,
        // which the last red lamp confirms.
        session.sync_mgr(c.simulator);
        StandInGame game{platform::UdpSocket::unbound(), {"127.0.0.74", f1_local_port}};
        Frame f;
        f.format = c.format;
        // Car 21 lies past the last of the 20 slots (0 to 19) of the 2019 packets, so the bridge
        // has to move it rather than copy it in place.
        f.player = 21;
        // Waits for the relay with a Session packet from before frame 101, so the 21 datagrams
        // counted below belong to the three numbered frames.
        ASSERT_EQ(Reader2019(first_through(game, game_packet(f, 1), simulator)).id(), 1);

        // Packet 0 goes last, so it closes each frame's group at the simulator. Packets 4, 10 and
        // 13 are sent too but expected to yield nothing here.
        std::vector<int> sent_ids = {1, 2, 3, 4, 5, 6, 7, 10, 0};
        if (c.format > 2022) sent_ids.push_back(13);
        for (std::uint32_t n = 1; n <= 3; ++n) {
            f.frame = 100 + n;
            // The event names car 21 in its own payload, so the move to slot 19 is checked there
            // as well as in the header.
            for (int id : sent_ids) game.send(id == 3 ? game_event(f, "FTLP", 21, 80.0f) : game_packet(f, id));
        }
        // Three frames of seven packets each.
        const auto received = testing::receive(simulator, 21);
        ASSERT_EQ(received.size(), 21u);
        for (std::size_t i = 0; i < received.size(); ++i) {
            const Reader2019 r(received[i]);
            // Order matters as well as content: datagram 13 must be the second frame's last, 13 %
            // 7 = 6 giving id 0 and 101 + 13 / 7 giving frame 102.
            const int expected_ids[] = {1, 2, 3, 5, 6, 7, 0};
            SCOPED_TRACE(i);
            EXPECT_EQ(r.id(), expected_ids[i % 7]);
            EXPECT_EQ(r.size(), testing::f1::size_2019(r.id()));
            EXPECT_EQ(r.format(), 2019);
            EXPECT_EQ(r.frame(), 101 + i / 7);
            EXPECT_EQ(r.player(), 19);
        }
        // Index 6 is the first frame's seventh packet, its motion. After a 23-byte header each car
        // takes 60 bytes, so slot 19 starts at 1163.
        const Reader2019 motion(received[6]);
        EXPECT_EQ(motion.at<float>(23 + 19 * 60), value(21, 0, 101));  // the player's car
        // The slot just before still holds its own car: moving the player shifts no other.
        EXPECT_EQ(motion.at<float>(23 + 18 * 60), value(18, 0, 101));
        // The 20 cars end at byte 1223; the player's own data follow, with 80 bytes before the
        // local velocity.
        EXPECT_EQ(motion.at<float>(1303), value(21, 120, 101));       // its local velocity
        // Index 2 is the event: 23 bytes of header and a four-letter code put the car's index at
        // byte 27.
        EXPECT_EQ(Reader2019(received[2]).at<std::uint8_t>(27), 19);  // its fastest lap

        session.sync_mgr(c.simulator);
        EXPECT_EQ(count(host, std::string("Synchronisation avec ") + c.game + " REUSSIE!"), 1u);
        EXPECT_EQ(host.lamps.back(), Lamp::red);
        // Green is looked for anywhere in the list, since a yellow lamp may or may not come before
        // it.
        EXPECT_NE(std::find(host.lamps.begin(), host.lamps.end(), Lamp::green), host.lamps.end());
    }
}

// Short, long and unknown datagrams: nothing sent for them, one console line for each run of
// them; the session goes on.
TEST(F1Bridge, UnknownDatagramsOneLineForEachRunAndNothingSent) {
    FakeHost host;
    platform::UdpReceiver simulator("127.0.0.74", codemasters_port);
    Session session(host, std::make_shared<F1Bridge>("F1 25", "2025", RelayEnd{"127.0.0.75", f1_local_port}));
    session.sync_mgr("127.0.0.74");
    StandInGame game{platform::UdpSocket::unbound(), {"127.0.0.75", f1_local_port}};
    Frame f;
    // The frame's format is left at its default, which has to be the bridge's 2025 for this to
    // come through.
    ASSERT_FALSE(first_through(game, game_packet(f, 6), simulator).empty());

    const std::string telemetry = game_packet(f, 6);
    std::string season_pack = telemetry;
    // The format is the packet's first two bytes, low byte first: 2026 is 0x07EA, so EA then 07.
    // The size stays right and the format alone is wrong.
    season_pack[0] = char(2026 & 0xFF);
    season_pack[1] = char(2026 >> 8);
    // Too short, one byte too long, and the right size in another format: three rejects in a row
    // make a single run.
    for (const std::string& d : {std::string("xyz"), telemetry + "x", season_pack}) game.send(d);
    // A good datagram ends the run, so the next reject earns a line of its own.
    game.send(telemetry);
    for (const std::string& d : {telemetry.substr(0, 1000), std::string(1500, '\x7F')}) game.send(d);
    game.send(telemetry);
    const auto received = testing::receive(simulator, 2);
    ASSERT_EQ(received.size(), 2u);
    for (const auto& d : received) EXPECT_EQ(Reader2019(d).id(), 6);
    EXPECT_TRUE(testing::receive_for(simulator, 200ms).empty());
    session.sync_mgr("127.0.0.74");
    EXPECT_EQ(unknown_lines(host), 2u);
    // Each run is told by its first datagram: "xyz", then the cut Car Telemetry.
    EXPECT_EQ(count(host,
                    "Donn\u00e9es non reconnues re\u00e7ues de F1 25 (format 31096, 3 octets) : elles ne sont "
                    "pas transmises au simulateur. Choisissez le format 2025 dans les r\u00e9glages de "
                    "t\u00e9l\u00e9m\u00e9trie UDP du jeu."),
              1u);
    // The cut packet keeps its header, so its format and id can still be told along with its 1000
    // bytes.
    EXPECT_EQ(count(host,
                    "Donn\u00e9es non reconnues re\u00e7ues de F1 25 (format 2025, paquet 6, 1000 octets) : "
                    "elles ne sont pas transmises au simulateur. Choisissez le format 2025 dans les "
                    "r\u00e9glages de t\u00e9l\u00e9m\u00e9trie UDP du jeu."),
              1u);
    // Rejected datagrams must not count as an interruption of the session.
    EXPECT_EQ(host.interruptions, 0);
}

// A second program sending to the same port while the game sends: left aside, said once; once
// the game is silent, the other one is followed.
TEST(F1Bridge, ASecondSenderIsLeftAsideWhileTheGameSends) {
    FakeHost host;
    platform::UdpReceiver simulator("127.0.0.75", codemasters_port);
    Session session(host, std::make_shared<F1Bridge>("F1 24", "2024", RelayEnd{"127.0.0.76", f1_local_port}));
    session.sync_mgr("127.0.0.75");
    StandInGame game{platform::UdpSocket::unbound(), {"127.0.0.76", f1_local_port}};
    StandInGame other{platform::UdpSocket::unbound(), {"127.0.0.76", f1_local_port}};
    Frame ours, theirs;
    ours.format = theirs.format = 2024;
    // The session number is the mark by which the test tells the two senders' packets apart at the
    // simulator.
    theirs.session = 0xABCDEF;
    ASSERT_FALSE(first_through(game, game_packet(ours, 6), simulator).empty());
    // The two senders alternate every 5 ms, so the game is not silent long enough to lose its
    // place.
    for (int i = 0; i < 20; ++i) {
        game.send(game_packet(ours, 6));
        other.send(game_packet(theirs, 6));
        std::this_thread::sleep_for(5ms);
    }
    const auto received = testing::receive_for(simulator, 300ms);
    // Fewer than the 20 sent are accepted, as the count is not the point; the check on each
    // session number is.
    EXPECT_GE(received.size(), 15u);
    for (const auto& d : received) EXPECT_EQ(Reader2019(d).session(), ours.session);

    // The game quits: the other program is followed after a second.
    std::this_thread::sleep_for(relay_silence + 100ms);
    // The silence has run out by now, so this one datagram is enough to be followed.
    other.send(game_packet(theirs, 6));
    const auto later = testing::receive(simulator, 1);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(Reader2019(later[0]).session(), theirs.session);
    session.sync_mgr("127.0.0.75");
    std::size_t told = 0;
    // The prefix stops at the colon because the system picks the sender's port.
    for (const auto& line : host.snapshot_lines()) told += line.rfind("Un autre programme (127.0.0.1:", 0) == 0;
    EXPECT_EQ(told, 1u);
}

// Yellow while nothing comes, green once translations go; the resumed line after a wait.
TEST(F1Bridge, YellowWhileNothingComesGreenWhileItTranslates) {
    FakeHost host;
    platform::UdpReceiver simulator("127.0.0.76", codemasters_port);
    Session session(host, std::make_shared<F1Bridge>("F1 23", "2023", RelayEnd{"127.0.0.77", f1_local_port}));
    session.sync_mgr("127.0.0.76");
    ASSERT_TRUE(wait_until([&] { return count(host, "En attente de F1 23...") == 1; }, 5s));
    {
        // The session's thread may still be adding lamps, hence the lock.
        std::lock_guard<std::mutex> lock(host.mutex);
        EXPECT_EQ(host.lamps, std::vector<Lamp>{Lamp::yellow});
    }
    StandInGame game{platform::UdpSocket::unbound(), {"127.0.0.77", f1_local_port}};
    Frame f;
    f.format = 2023;
    // Only packets without a 2019 counterpart: still waiting.
    for (int i = 0; i < 5; ++i) game.send(game_packet(f, 10));
    // The first packet that has a counterpart; it is what turns the lamp green.
    game.send(game_packet(f, 6));
    ASSERT_EQ(testing::receive(simulator, 1).size(), 1u);
    // After a wait the session says it has resumed, in place of the first-success line, whose
    // absence is checked at the end.
    ASSERT_TRUE(wait_until([&] { return count(host, "Synchronisation avec F1 23 REPRISE!") == 1; }, 5s));
    {
        std::lock_guard<std::mutex> lock(host.mutex);
        EXPECT_EQ(host.lamps.back(), Lamp::green);
    }
    session.sync_mgr("127.0.0.76");
    EXPECT_EQ(count(host, "Synchronisation avec F1 23 REUSSIE!"), 0u);
}

// --- EA SPORTS WRC ------------------------------------------------------------------------------

// The stand-in WRC's session_update: the built-in structure "wrc", 237 bytes, no header.
struct Update {
    // Values differ between axes and wheels, so that a swapped index shows in the result.
    float position[3] = {120.5f, 8.25f, -42.0f};
    float velocity[3] = {3.0f, -0.5f, 24.0f};
    // Half a g along x and minus one g along z, which the car's axes below turn into forward and
    // sideways parts.
    float acceleration[3] = {4.903325f, 1.0f, -9.80665f};   // m/s2
    float left[3] = {0.0f, 0.0f, 1.0f};                     // the car's left along z,
    float forward[3] = {1.0f, 0.0f, 0.0f};                  // its forward along x
    float hub_position[4] = {0.01f, 0.02f, -0.03f, 0.04f};  // bl, br, fl, fr, m
    float hub_velocity[4] = {0.1f, -0.2f, 0.3f, -0.4f};
    float wheel_speed[4] = {20.0f, 20.5f, 21.0f, 21.5f};
    float brake_temperature[4] = {310.0f, 320.0f, 450.0f, 460.0f};
    // The packet carries its own codes for neutral and reverse, so the bridge can compare gear
    // with them.
    std::uint8_t gear = 3, neutral = 0, reverse = 9, maximum = 6;
    float rpm = 6000, rpm_max = 8000, rpm_idle = 900;
    float throttle = 0.75f, brake = 0.125f, clutch = 0.0f, steering = -0.25f, speed = 24.2f;
    float stage_time = 95.5f;
    double distance = 2500.0, length = 10000.0;

    std::string bytes() const {
        testing::f1::Bytes b(237);
        b.put<std::uint64_t>(0, 77);
        b.put<std::uint8_t>(37, gear);
        b.put<std::uint8_t>(38, neutral);
        b.put<std::uint8_t>(39, reverse);
        b.put<std::uint8_t>(40, maximum);
        b.put<float>(41, speed);
        for (int i = 0; i < 3; ++i) {
            b.put<float>(49 + 4 * i, position[i]);
            b.put<float>(61 + 4 * i, velocity[i]);
            b.put<float>(73 + 4 * i, acceleration[i]);
            b.put<float>(85 + 4 * i, left[i]);
            b.put<float>(97 + 4 * i, forward[i]);
            // The third axis, the car's up: (0, 1, 0), completing left and forward.
            b.put<float>(109 + 4 * i, i == 1 ? 1.0f : 0.0f);
        }
        for (int w = 0; w < 4; ++w) {
            b.put<float>(121 + 4 * w, hub_position[w]);
            b.put<float>(137 + 4 * w, hub_velocity[w]);
            b.put<float>(153 + 4 * w, wheel_speed[w]);
            b.put<float>(169 + 4 * w, brake_temperature[w]);
        }
        b.put<float>(185, rpm_max);
        b.put<float>(189, rpm_idle);
        b.put<float>(193, rpm);
        b.put<float>(197, throttle);
        b.put<float>(201, brake);
        b.put<float>(205, clutch);
        b.put<float>(209, steering);
        // Bytes 213 to 216 are skipped between steering and stage time; nothing is set there.
        b.put<float>(217, stage_time);
        b.put<double>(221, distance);
        // The last field: 229 + 8 makes the 237 bytes of the structure.
        b.put<double>(229, length);
        return b.b;
    }
};

// DiRT's 66 floats, as the simulator reads them.
std::vector<float> floats_of(const std::string& datagram) {
    // Whole floats only: 264 bytes give 66, and a remainder would be dropped. Copying avoids
    // reading floats at an unaligned address.
    std::vector<float> out(datagram.size() / 4);
    std::memcpy(out.data(), datagram.data(), out.size() * 4);
    return out;
}

// Each session_update as DiRT RALLY 2.0's two datagrams, value by value.
TEST(WrcBridge, EachUpdateAsDirtsExtradataAndCustomOutput) {
    FakeHost host;
    platform::UdpReceiver simulator("127.0.0.77", codemasters_port);
    Session session(host, std::make_shared<WrcBridge>(RelayEnd{"127.0.0.78", wrc_local_port}));
    session.sync_mgr("127.0.0.77");
    StandInGame game{platform::UdpSocket::unbound(), {"127.0.0.78", wrc_local_port}};
    const Update u;
    const std::string first = first_through(game, u.bytes(), simulator);
    ASSERT_EQ(first.size(), 264u);
    // One update makes two datagrams, the extradata first, so the second must already be on its
    // way without another send.
    const auto second = testing::receive(simulator, 1);
    ASSERT_EQ(second.size(), 1u);
    const std::vector<float> extradata = floats_of(first), custom = floats_of(second[0]);
    ASSERT_EQ(custom.size(), 66u);

    // Revolutions per minute to radians per second: 6000 becomes about 628.3.
    const float rad = float(3.14159265358979323846 / 30.0);
    // Several values are derived. Index 3 is 2500 / 10000 = 0.25; 11 to 13 are the left axis
    // negated; 17 to 20 are metres turned into millimetres; 34 is 1 because -1 g along left is 1 g
    // to the right; 35 is 4.903325 / 9.80665 = 0.5.
    std::map<int, float> expected = {
        {0, 95.5f},   {1, 95.5f},       {2, 2500.0f},     {3, 0.25f},   {4, 120.5f},
        {5, 8.25f},   {6, -42.0f},      {7, 24.2f},       {8, 3.0f},    {9, -0.5f},
        {10, 24.0f},  {11, -0.0f},      {12, -0.0f},      {13, -1.0f},  {14, 1.0f},
        {15, 0.0f},   {16, 0.0f},       {17, 10.0f},      {18, 20.0f},  {19, -30.0f},
        {20, 40.0f},  {21, 100.0f},     {22, -200.0f},    {23, 300.0f}, {24, -400.0f},
        {25, 20.0f},  {26, 20.5f},      {27, 21.0f},      {28, 21.5f},  {29, 0.75f},
        {30, -0.25f}, {31, 0.125f},     {32, 0.0f},       {33, 3.0f},   {34, 9.80665f / 9.80665f},
        {35, 0.5f},   {36, 0.0f},       {37, 6000 * rad}, {51, 310.0f}, {52, 320.0f},
        {53, 450.0f}, {54, 460.0f},     {59, 0.0f},       {60, 1.0f},   {61, 10000.0f},
        {62, 0.0f},   {63, 8000 * rad}, {64, 900 * rad},  {65, 6.0f},
    };
    for (int i = 38; i <= 50; ++i) expected[i] = 0.0f;
    for (int i = 55; i <= 58; ++i) expected[i] = 0.0f;
    // With 66 different keys there is an expectation for every float, so no field goes unchecked.
    ASSERT_EQ(expected.size(), 66u);
    for (const auto& [index, want] : expected) {
        SCOPED_TRACE(index);
        // The tolerance grows with the value, as floats lose absolute precision: 1e-4 up to 1, and
        // 1.0 for 10000.
        EXPECT_NEAR(extradata[std::size_t(index)], want, 1e-4f * std::max(1.0f, std::fabs(want)));
        // The custom output: the same, its total distance in metres.
        EXPECT_NEAR(custom[std::size_t(index)], index == 3 ? 2500.0f : want, 1e-4f * std::max(1.0f, std::fabs(want)));
    }

    // Neutral, reverse: 0 and DiRT's reverse.
    Update n = u;
    n.gear = 0;
    Update r = u;
    r.gear = 9;
    game.send(n.bytes());
    game.send(r.bytes());
    // Two datagrams for each update, so 0 and 2 are the first of each pair: neutral 0 stays 0, and
    // reverse 9 becomes 10.
    const auto gears = testing::receive(simulator, 4);
    ASSERT_EQ(gears.size(), 4u);
    EXPECT_EQ(floats_of(gears[0])[33], 0.0f);
    EXPECT_EQ(floats_of(gears[2])[33], 10.0f);

    // Another structure's packet: one line, nothing sent.
    game.send(std::string(214, '\0'));
    // One byte over the right size, straight after the 214-byte one: the same run, so the console
    // line speaks of 214 bytes alone.
    game.send(std::string(238, '\0'));
    EXPECT_TRUE(testing::receive_for(simulator, 200ms).empty());
    session.sync_mgr("127.0.0.77");
    EXPECT_EQ(unknown_lines(host), 1u);
    EXPECT_EQ(count(host,
                    "Donn\u00e9es non reconnues re\u00e7ues d'EA SPORTS WRC (214 octets) : elles ne sont pas "
                    "transmises au simulateur. V\u00e9rifiez que le fichier config.json du jeu envoie la "
                    "structure \"wrc\"."),
              1u);
}

}  // namespace
}  // namespace velmorane::sync
