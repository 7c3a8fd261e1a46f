#include <gtest/gtest.h>

#include "core/address.h"
#include "core/ipv4.h"

namespace velmorane {
namespace {

TEST(Address, TheFourthPartDecides) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"192.168.1.52", true},
        {"192.168.1.254", true},
        {"192.168.1.255", false},
        {"192.168.1.2", false},
        {"192.168.1.3", true},
        {"192.168.1.", false},     // the network prefix the field starts with
        {"192.168.1.5.6", false},  // five parts
        {"169.257.23.9", true},    // only the fourth part is judged
        {"0.0.0.10", true},
        {"192.168.1.0052", true},  // value 52
        {"192.168.1.1_0", false},
        {"192.168.1._", false},
        {"...52", true},          // the first three parts may be empty
        {"1_2.168.1.52", false},  // but hold digits only
        {"192.168.1", false},
        {"", false},
        {"192.168.1.000", false},
        {"192.168.1.0000000000000000000052", true},
        {"192.168.1.99999999999999999999", false},
        {"192.168.1.-5", false},
    };
    for (const auto& c : cases) EXPECT_EQ(address_valid(c.text), c.valid) << c.text;
}

TEST(Address, TheSenderReadsEveryAddressTheCheckPassesWhereItIsOne) {
    const struct {
        const char* text;
        std::optional<Ipv4> address;
    } cases[] = {
        {"192.168.1.52", Ipv4{192, 168, 1, 52}},
        {"192.168.1.0052", Ipv4{192, 168, 1, 52}},
        {"127.000.000.0000000000010", Ipv4{127, 0, 0, 10}},
        {"0.0.0.0", Ipv4{0, 0, 0, 0}},
        {"255.255.255.255", Ipv4{255, 255, 255, 255}},
        // Not addresses, though some systems' parsers would make addresses of them.
        {"169.257.23.9", std::nullopt},
        {"127.1", std::nullopt},
        {"127.0.1", std::nullopt},
        {"127.0.0.256", std::nullopt},
        {"127.0.0.1.1", std::nullopt},
        {"127.0.0.1 ", std::nullopt},
        {" 127.0.0.1", std::nullopt},
        {"127.0.0.", std::nullopt},
        {"...52", std::nullopt},
        {"0x7f.0.0.1", std::nullopt},
        {"127.0.0.+1", std::nullopt},
        {"127.0.0.99999999999999999999999", std::nullopt},
        {"localhost", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_ipv4(c.text), c.address) << c.text;
}

TEST(Address, PrefixIsTheFirstThreePartsOfTheHostAddress) {
    EXPECT_EQ(network_prefix(std::string("192.168.1.34")), "192.168.1.");
    EXPECT_EQ(network_prefix(std::string("10.0.12.7")), "10.0.12.");
    // No address on a network: the usual home prefix.
    EXPECT_EQ(network_prefix(std::nullopt), "192.168.1.");
    EXPECT_EQ(network_prefix(std::string("127.0.1.1")), "192.168.1.");
    // The prefix alone never passes the check.
    EXPECT_FALSE(address_valid(network_prefix(std::string("172.16.4.9"))));
}

}  // namespace
}  // namespace velmorane
