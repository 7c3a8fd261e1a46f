/*
 * Checks the conversions between UTF-8 and UTF-16 and the three ways to treat ill-formed input:
 * refuse it, replace it or drop it. The first test decodes a table of byte strings under each
 * policy and encodes the result back to UTF-8 for comparison. The second converts in both
 * directions, with surrogate pairs and lone surrogates.
 */
#include "core/text.h"

#include <gtest/gtest.h>

namespace velmorane {
namespace {

// What each policy makes of a byte sequence: the text (UTF-8), or none.
struct Utf8Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> refused;  // Malformed::refuse
    std::string replaced;                // Malformed::replace
    std::string dropped;                 // Malformed::drop
};

TEST(Text, Utf8DecodingTakesWellFormedTextOnlyAndEachIllFormedPartAsOneUnit) {
    const std::string fffd = "\xEF\xBF\xBD";
    // The number of marks shows where a unit ends. In E0 80 AF, 80 cannot follow E0, so each byte
    // counts alone: three marks. F0 9F 98 is a correct start cut short, so it gives one mark, and
    // the z after it is kept.
    const Utf8Case cases[] = {
        {"ascii and every length", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"overlong two bytes", "a\xC0\x80z", std::nullopt, "a" + fffd + fffd + "z", "az"},
        {"overlong three bytes", "\xE0\x80\xAF", std::nullopt, fffd + fffd + fffd, ""},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", std::nullopt, fffd + fffd + fffd + fffd, ""},
        {"lead past U+10FFFF", "\xF5\x80\x80\x80", std::nullopt, fffd + fffd + fffd + fffd, ""},
        {"F7 lead", "\xF7\xBF\xBF\xBF", std::nullopt, fffd + fffd + fffd + fffd, ""},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", std::nullopt, fffd + fffd + fffd + fffd, ""},
        {"surrogate", "\xED\xA0\x80", std::nullopt, fffd + fffd + fffd, ""},
        {"truncated four bytes", "a\xF0\x9F\x98z", std::nullopt, "a" + fffd + "z", "az"},
        {"truncated at the end", "a\xE2\x82", std::nullopt, "a" + fffd, "a"},
        {"lone continuation", "\x80x", std::nullopt, fffd + "x", "x"},
        {"Windows-1252 no-break space", "3.6\xA0", std::nullopt, "3.6" + fffd, "3.6"},
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto refused = decode_utf8(c.bytes, Malformed::refuse);
        EXPECT_EQ(refused ? std::optional<std::string>(utf8_of(*refused)) : std::nullopt, c.refused);
        // value() throws on an empty result, so the test also fails if this policy ever refuses.
        EXPECT_EQ(utf8_of(decode_utf8(c.bytes, Malformed::replace).value()), c.replaced);
        EXPECT_EQ(utf8_of(decode_utf8(c.bytes, Malformed::drop).value()), c.dropped);
    }
}

TEST(Text, Utf16BothWays) {
    // A character beyond the basic plane takes a surrogate pair.
    EXPECT_EQ(utf16_of_utf8("a\xC3\xA9\xF0\x9F\x98\x80", Malformed::refuse), std::u16string(u"a\u00e9\U0001F600"));
    // One bad sequence refuses the whole text, the well-formed "a" included.
    EXPECT_EQ(utf16_of_utf8("a\xC0\x80", Malformed::refuse), std::nullopt);
    EXPECT_EQ(utf8_of_utf16(u"a\u00e9\U0001F600", Malformed::refuse), std::string("a\xC3\xA9\xF0\x9F\x98\x80"));

    const std::u16string lone_high{u'a', char16_t(0xD83D), u'b'}, lone_low{char16_t(0xDE00), u'b'},
        high_at_end{u'a', char16_t(0xD83D)};
    for (const auto& units : {lone_high, lone_low, high_at_end})
        EXPECT_EQ(utf8_of_utf16(units, Malformed::refuse), std::nullopt);
    // The literal is split because "b" is a hex digit and would otherwise join the \xBD escape.
    EXPECT_EQ(utf8_of_utf16(lone_high, Malformed::replace), std::string("a\xEF\xBF\xBD"
                                                                        "b"));
    EXPECT_EQ(utf8_of_utf16(lone_low, Malformed::drop), std::string("b"));
    EXPECT_EQ(utf8_of_utf16(high_at_end, Malformed::replace), std::string("a\xEF\xBF\xBD"));
}

}  // namespace
}  // namespace velmorane
