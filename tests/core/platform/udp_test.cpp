// Every datagram here stays on the loopback network (127.0.0.0/8).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/error.h"
#include "core/platform/udp.h"

namespace velmorane::platform {
namespace {

using namespace std::chrono_literals;

// The address of `text`, which the test knows to be one.
Ipv4 at(const char* text) { return parse_ipv4(text).value(); }

struct Failure {
    std::string what;
    bool transient = false;
};

Failure failure_of_send(UdpSocket& socket, const char* ipv4, std::uint16_t port, std::size_t size = 4) {
    const std::string payload(size, 'x');
    try {
        socket.send_to(at(ipv4), port, payload.data(), payload.size());
    } catch (const TransientSendError& error) {
        return {error.what(), true};
    } catch (const PlatformError& error) {
        return {error.what(), false};
    }
    return {};
}

// A port that was free a moment ago.
std::uint16_t free_port() { return UdpReceiver("0.0.0.0", 0).port(); }

TEST(Udp, DatagramsArriveWholeAndInOrder) {
    UdpReceiver receiver("127.0.0.1", 0);
    auto socket = UdpSocket::unbound();
    std::string acc(772, '\0');
    for (std::size_t i = 0; i < acc.size(); ++i) acc[i] = static_cast<char>(i * 7);
    const std::vector<std::string> payloads = {acc, std::string(40, '\0'), std::string(1, '\xff'),
                                               std::string(60000, 'r')};
    for (const auto& payload : payloads)
        socket.send_to(at("127.0.0.1"), receiver.port(), payload.data(), payload.size());
    EXPECT_NE(socket.local_port(), 0);
    for (const auto& payload : payloads) {
        const auto datagram = receiver.receive(2s);
        ASSERT_TRUE(datagram);
        EXPECT_EQ(datagram->bytes, payload);
        EXPECT_EQ(datagram->sender_ipv4, "127.0.0.1");
        EXPECT_EQ(datagram->sender_port, socket.local_port());
    }
}

TEST(Udp, SendsToEachAddressGiven) {
    UdpReceiver first("127.0.0.1", 0);
    UdpReceiver second("127.0.0.2", 0);
    auto socket = UdpSocket::unbound();
    for (const char* text : {"one", "two", "three"}) {
        socket.send_to(at("127.0.0.1"), first.port(), text, 3);
        socket.send_to(at("127.0.0.2"), second.port(), text, 3);
    }
    for (const char* text : {"one", "two", "thr"}) {
        EXPECT_EQ(first.receive(2s)->bytes, text);
        EXPECT_EQ(second.receive(2s)->bytes, text);
    }
}

TEST(Udp, LeadingZerosAreDecimalWhateverTheirNumber) {
    UdpReceiver receiver("127.000.000.0010", 0);
    auto socket = UdpSocket::unbound();
    socket.send_to(at("127.000.000.010"), receiver.port(), "ten", 3);
    const auto datagram = receiver.receive(std::chrono::seconds(2));
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->bytes, "ten");
}

TEST(Udp, ReceiveGivesUpAfterItsTimeout) {
    UdpReceiver receiver("127.0.0.1", 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(receiver.receive(50ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms);
    // Still usable afterwards.
    UdpSocket::unbound().send_to(at("127.0.0.1"), receiver.port(), "late", 4);
    EXPECT_EQ(receiver.receive(2s)->bytes, "late");
}

TEST(Udp, BroadcastSocketSendsFromItsPort) {
    const std::uint16_t port = free_port();
    auto socket = UdpSocket::bound_broadcast(port);
    EXPECT_EQ(socket.local_port(), port);
    UdpReceiver receiver("0.0.0.0", 0);
    // The loopback network's broadcast address: allowed by the broadcast option only.
    for (const char* ipv4 : {"127.0.0.1", "127.255.255.255"}) {
        socket.send_to(at(ipv4), receiver.port(), ipv4, 9);
        const auto datagram = receiver.receive(2s);
        ASSERT_TRUE(datagram) << ipv4;
        EXPECT_EQ(datagram->bytes, std::string(ipv4, 9));
        EXPECT_EQ(datagram->sender_port, port);
    }
}

TEST(Udp, APortIsNeverShared) {
    UdpReceiver taken("0.0.0.0", 0);
    EXPECT_THROW(UdpSocket::bound_broadcast(taken.port()), PlatformError);
    EXPECT_THROW(UdpReceiver("0.0.0.0", taken.port()), PlatformError);
    EXPECT_THROW(UdpReceiver("127.0.1", 0), PlatformError);

    const std::uint16_t port = free_port();
    auto first = UdpSocket::bound_broadcast(port);
    try {
        UdpSocket::bound_broadcast(port);
        FAIL() << "a second socket was bound to port " << port;
    } catch (const PlatformError& error) {
        EXPECT_NE(std::string(error.what()).find(std::to_string(port)), std::string::npos) << error.what();
    }
}

TEST(Udp, SendsToAPortNobodyListensOnGoOn) {
    // Each datagram draws an ICMP port-unreachable, which Windows would report on the next send
    // of a socket that had not switched the report off.
    const std::uint16_t closed = free_port();
    const std::uint16_t local = free_port();
    auto unbound = UdpSocket::unbound();
    auto bound = UdpSocket::bound_broadcast(local);
    for (int i = 0; i < 10; ++i) {
        EXPECT_NO_THROW(unbound.send_to(at("127.0.0.1"), closed, "x", 1)) << i;
        EXPECT_NO_THROW(bound.send_to(at("127.0.0.1"), closed, "x", 1)) << i;
        std::this_thread::sleep_for(5ms);
    }
}

TEST(Udp, RefusedSendsAreReported) {
    UdpReceiver receiver("0.0.0.0", 0);
    auto socket = UdpSocket::unbound();
    const struct {
        const char* ipv4;
        std::uint16_t port;
        std::size_t size;
    } cases[] = {
        {"127.255.255.255", receiver.port(), 4},  // broadcast without the broadcast option
        {"127.0.0.1", 0, 4},                      // no port 0
        {"127.0.0.1", receiver.port(), 70000},    // larger than any datagram
    };
    for (const auto& c : cases) {
        const Failure failure = failure_of_send(socket, c.ipv4, c.port, c.size);
        EXPECT_NE(failure.what.find(std::string(c.ipv4) + ":" + std::to_string(c.port)), std::string::npos)
            << c.ipv4 << " -> " << failure.what;
        EXPECT_FALSE(failure.transient) << failure.what;  // no wait mends them
    }
    EXPECT_FALSE(receiver.receive(100ms));
    // The socket stays usable after a failure.
    socket.send_to(at("127.0.0.1"), receiver.port(), "ok", 2);
    EXPECT_EQ(receiver.receive(2s)->bytes, "ok");
}

}  // namespace
}  // namespace velmorane::platform
