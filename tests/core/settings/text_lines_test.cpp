#include <gtest/gtest.h>

#include "core/settings/text_lines.h"
#include "support/settings_support.h"

namespace velmorane::settings {
namespace {

using testing::utf16_with_mark;

std::vector<std::string> texts(const TextLines& t) {
    std::vector<std::string> out;
    for (const Line& line : t.lines) out.push_back(line.text);
    return out;
}
std::vector<std::string> ends(const TextLines& t) {
    std::vector<std::string> out;
    for (const Line& line : t.lines) out.push_back(line.end);
    return out;
}

TEST(TextLines, UTF16OfTheTestsIsWhatWindowsWrites) {
    // Written out by hand: "[A]", CR LF, "é", the flag U+2691, the chequered flag U+1F3C1.
    const std::string utf8 = "[A]\r\n\xC3\xA9\xE2\x9A\x91\xF0\x9F\x8F\x81";
    EXPECT_EQ(utf16_with_mark(utf8), std::string("\xFF\xFE[\0A\0]\0\r\0\n\0\xE9\0\x91\x26\x3C\xD8\xC1\xDF", 20));
    EXPECT_EQ(utf16_with_mark(utf8, true), std::string("\xFE\xFF\0[\0A\0]\0\r\0\n\0\xE9\x26\x91\xD8\x3C\xDF\xC1", 20));
}

TEST(TextLines, EachEncodingAndLineEndIsReadAsTextAndWrittenBackByteForByte) {
    const std::string text = "[/Script/project_k.ProfileSettings]\r\nPlayerName=Zo\xC3\xA9 \xF0\x9F\x8F\x81\r\n\r\nx=1";
    const struct {
        const char* what;
        std::string bytes;
        Encoding encoding;
        std::vector<std::string> texts;
        std::vector<std::string> ends;
        std::string line_end;
    } cases[] = {
        {"code page, CR LF", "a=\xE9\r\nb\r\n", Encoding::code_page, {"a=\xE9", "b"}, {"\r\n", "\r\n"}, "\r\n"},
        {"LF", "a\nb\n\nc", Encoding::code_page, {"a", "b", "", "c"}, {"\n", "\n", "\n", ""}, "\n"},
        {"CR only", "a\rb\r\r", Encoding::code_page, {"a", "b", ""}, {"\r", "\r", "\r"}, "\r"},
        {"mixed, the first end is the file's",
         "a\rb\r\nc\n\r\n",
         Encoding::code_page,
         {"a", "b", "c", ""},
         {"\r", "\r\n", "\n", "\r\n"},
         "\r"},
        {"CR before CR LF", "a\r\r\n", Encoding::code_page, {"a", ""}, {"\r", "\r\n"}, "\r"},
        {"no line end", "a", Encoding::code_page, {"a"}, {""}, "\r\n"},
        {"empty", "", Encoding::code_page, {}, {}, "\r\n"},
        {"UTF-8 with mark",
         "\xEF\xBB\xBF" + text,
         Encoding::utf8_with_mark,
         {"[/Script/project_k.ProfileSettings]", "PlayerName=Zo\xC3\xA9 \xF0\x9F\x8F\x81", "", "x=1"},
         {"\r\n", "\r\n", "\r\n", ""},
         "\r\n"},
        {"UTF-16 LE",
         utf16_with_mark(text),
         Encoding::utf16le,
         {"[/Script/project_k.ProfileSettings]", "PlayerName=Zo\xC3\xA9 \xF0\x9F\x8F\x81", "", "x=1"},
         {"\r\n", "\r\n", "\r\n", ""},
         "\r\n"},
        {"UTF-16 BE, CR only", utf16_with_mark("a\rb\r", true), Encoding::utf16be, {"a", "b"}, {"\r", "\r"}, "\r"},
        {"UTF-16 mark alone", "\xFF\xFE", Encoding::utf16le, {}, {}, "\r\n"},
        {"UTF-8 mark alone", "\xEF\xBB\xBF", Encoding::utf8_with_mark, {}, {}, "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TextLines decoded = decode_lines(c.bytes);
        EXPECT_EQ(decoded.encoding, c.encoding);
        EXPECT_EQ(texts(decoded), c.texts);
        EXPECT_EQ(ends(decoded), c.ends);
        EXPECT_EQ(decoded.line_end, c.line_end);
        EXPECT_EQ(encode_lines(decoded), c.bytes);
    }
}

TEST(TextLines, EditedTextGoesBackInItsOwnEncoding) {
    for (const bool big_endian : {false, true}) {
        SCOPED_TRACE(big_endian ? "big endian" : "little endian");
        TextLines t = decode_lines(utf16_with_mark("Name=Zo\xC3\xA9\r\nx=1", big_endian));
        t.lines[1].text = "x=\xE2\x9A\x91";
        insert_lines(t, 2, {"y=2"});
        EXPECT_EQ(encode_lines(t), utf16_with_mark("Name=Zo\xC3\xA9\r\nx=\xE2\x9A\x91\r\ny=2\r\n", big_endian));
    }
    TextLines t = decode_lines(
        "\xEF\xBB\xBF"
        "a\rb");
    insert_lines(t, 1, {"c"});
    insert_lines(t, 3, {"d", "e"});
    EXPECT_EQ(encode_lines(t),
              "\xEF\xBB\xBF"
              "a\rc\rb\rd\re\r");
}

TEST(TextLines, TextInAnEncodingThisProgramDoesNotEditIsRefused) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"UTF-16 without its mark", std::string("[\0A\0]\0\r\0\n\0", 10)},
        {"a NUL byte in code page text", std::string("a=1\r\n\0b=2\r\n", 11)},
        {"UTF-16 of an odd length", std::string("\xFF\xFE"
                                                "a\0b",
                                                5)},
        {"a high surrogate alone", std::string("\xFF\xFE\x3C\xD8"
                                               "a\0",
                                               6)},
        {"a high surrogate at the end", std::string("\xFF\xFE"
                                                    "a\0\x3C\xD8",
                                                    6)},
        {"a low surrogate alone", std::string("\xFE\xFF\xDF\xC1\0a", 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(decode_lines(c.bytes), EditError);
    }
}

}  // namespace
}  // namespace velmorane::settings
