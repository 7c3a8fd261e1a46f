/*
 * Checks how UDP ports and datagram sizes are tied to the games. simulator_ports groups the
 * catalogue's games by the port they reach, sent_datagram finds a game and its layout from port
 * and size together, and describe_datagram turns received bytes into a line of named values. Both
 * lookups give nothing for a pair they do not know.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/catalogue.h"
#include "core/endpoint.h"
#include "core/games/flight_simulator/flight_simulator.h"
#include "core/games/iracing/iracing.h"
#include "core/games/rfactor2/rfactor2.h"

namespace velmorane::sync {
namespace {

// Groups follow their first sender's place in the catalogue, not the port number: 9996 leads
// although 5899 is lower. A later game on a known port joins that group.
TEST(SimulatorPorts, EveryPortTheGamesReachWithItsSendersInCatalogueOrder) {
    std::vector<std::pair<std::uint16_t, std::string>> ports;
    for (const auto& p : simulator_ports()) ports.emplace_back(p.port, p.senders);
    EXPECT_EQ(ports, (std::vector<std::pair<std::uint16_t, std::string>>{
                         {9996, "Assetto Corsa Competizione, Assetto Corsa EVO, Assetto Corsa Rally, iRacing"},
                         {20777, "DiRT 4, DiRT RALLY 2.0, EA SPORTS WRC, F1 2018, F1 2019, F1 22, F1 23, F1 24, F1 25"},
                         {49000, "Flight Simulator 2020, Flight Simulator 2024, X-Plane 11, X-Plane 12"},
                         {5899, "KartKraft"},
                         {12617, "Le Mans Ultimate, rFactor2"},
                         {17035, "RaceRoom Racing Experience"},
                     }));
}

TEST(SentDatagrams, DescribedByTheValuesTheirGameShows) {
    // 772 bytes hold 193 four-byte values, all zero at first, so fields left alone print as 0. The
    // two values go in as floats at bytes 324 (4 * 81) and 412 (4 * 103).
    std::string acc(772, '\0');
    const float packet_id = 9, speed = 88.25f;
    std::memcpy(&acc[4 * 81], &packet_id, 4);
    std::memcpy(&acc[4 * 103], &speed, 4);
    EXPECT_EQ(describe_datagram(9996, acc),
              "Assetto Corsa Competizione, Assetto Corsa EVO, Assetto Corsa Rally: packetId=9 gear=0 rpm=0 speed=88.25 "
              "steerAngle=0 heading=0 pitch=0 roll=0");
    EXPECT_EQ(describe_datagram(9996, std::string(64, '\0')), "iRacing: Gear=0 RPM=0 Speed=0 Pitch=0 Roll=0 Yaw=0");
    // One byte short of 772 is already unknown: the size has to match exactly.
    EXPECT_FALSE(describe_datagram(9996, std::string(771, '\0')));
    EXPECT_FALSE(describe_datagram(20777, std::string(64, '\0')));  // the games' own streams
}

TEST(SentDatagrams, KnownByPortAndSize) {
    const struct {
        std::uint16_t port;
        std::size_t size;
        const char* game;
    } cases[] = {
        {9996, 772, "Assetto Corsa Competizione, Assetto Corsa EVO, Assetto Corsa Rally"},
        {9996, 64, "iRacing"},
        {17035, 364, "RaceRoom Racing Experience"},
        {49000, 20, "Flight Simulator 2020, Flight Simulator 2024"},
        {12617, 40, "Le Mans Ultimate, rFactor2"},
        {20777, 1343, "F1 22, F1 23, F1 24, F1 25"},  // F1 2019's Motion, from the newer games
        {20777, 264, "EA SPORTS WRC"},                // DiRT's 66 floats
        {9996, 364, nullptr},
        {20777, 64, nullptr},
        {49000, 41, nullptr},
    };
    for (const auto& c : cases) {
        const auto sent = sent_datagram(c.port, c.size);
        // A null game marks a pair that must not be found, such as 364 bytes on 9996, a size that
        // belongs to port 17035.
        if (!c.game) {
            EXPECT_FALSE(sent) << c.port << "/" << c.size;
            continue;
        }
        ASSERT_TRUE(sent) << c.game;
        EXPECT_EQ(sent->game, c.game);
        const Field& last = sent->layout.fields.back();
        // The last field has to end exactly where the datagram does, so a field missing from the
        // layout's end or one too many shows up here.
        EXPECT_EQ(last.offset + size_of(last.type), c.size) << c.game;
    }
    EXPECT_EQ(iracing_datagram().find("RPM")->offset, 28u);
    EXPECT_EQ(rf2_datagram().find("mLocalAccel.z")->offset, 16u);
    EXPECT_EQ(fs_datagram().find("ACCELERATION_BODY_Z")->offset, 16u);
}

}  // namespace
}  // namespace velmorane::sync
