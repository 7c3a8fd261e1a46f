/*
 * Runs address_valid over a table of texts in which the last part must lie from 3 to 254: 2 and
 * 255 fail, 3 and 254 pass.
 */
#include <gtest/gtest.h>

#include "core/address.h"

namespace velmorane {
namespace {

TEST(Address, TheFourthPartDecides) {
    // Leading zeros are ignored, so 0052 counts as 52. Empty leading parts pass, but three or five
    // parts fail.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"192.168.1.52", true},   {"192.168.1.254", true}, {"192.168.1.255", false}, {"192.168.1.2", false},
        {"192.168.1.3", true},    {"192.168.1.", false},   {"192.168.1.5.6", false}, {"169.257.23.9", true},
        {"0.0.0.10", true},       {"192.168.1.0052", true}, {"192.168.1.1_0", false}, {"192.168.1._", false},
        {"...52", true},          {"192.168.1", false},    {"", false},              {"192.168.1.000", false},
        {"192.168.1.00000254", true}, {"192.168.1.99999999999999999999", false}, {"1_.2.3.4", false},
        {"192.168.1.+52", false}, {"192.168.1. 52", false},
    };
    for (const auto& c : cases) EXPECT_EQ(address_valid(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace velmorane
