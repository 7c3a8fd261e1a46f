#include <gtest/gtest.h>

#include <string>

#include "core/locate/key_values.h"
#include "support/steam_home.h"
#include "support/temp_folder.h"

namespace velmorane::locate {
namespace {

using testing::make_file;

TEST(KeyValues, ReadsWhatSteamWrites) {
    // An app manifest as the client writes it: nested blocks, tabs, Windows line ends in one line.
    const std::string text = testing::app_manifest("690790", "DiRT Rally 2.0") + "\r\n";
    const auto file = parse_key_values(text);
    ASSERT_TRUE(file);
    const KeyValue* state = file->find("AppState");
    ASSERT_TRUE(state && state->block);
    EXPECT_EQ(state->text("appid"), "690790");
    EXPECT_EQ(state->text("installdir"), "DiRT Rally 2.0");
    const KeyValue* depots = state->find("InstalledDepots");
    ASSERT_TRUE(depots && depots->block);
    ASSERT_EQ(depots->children.size(), 1u);
    EXPECT_EQ(depots->children[0].text("manifest"), "3457820985643270917");
    EXPECT_EQ(state->find("UserConfig")->text("language"), "english");
    // A block is no text, and a missing key is none.
    EXPECT_EQ(state->text("InstalledDepots"), std::nullopt);
    EXPECT_EQ(state->text("absent"), std::nullopt);
}

TEST(KeyValues, KeysWithoutRegardToCaseValuesAsWritten) {
    const auto file =
        parse_key_values("\"LibraryFolders\" { \"ContentStatsID\" \"-45\" \"1\" \"D:\\\\SteamLibrary\" }");
    ASSERT_TRUE(file);
    const KeyValue* list = file->find("libraryfolders");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->key, "LibraryFolders");
    EXPECT_EQ(list->text("contentstatsid"), "-45");
    EXPECT_EQ(list->text("1"), "D:\\SteamLibrary");
    // The first of two equal keys.
    EXPECT_EQ(parse_key_values("\"a\" \"1\" \"A\" \"2\"")->text("a"), "1");
}

TEST(KeyValues, EscapesCommentsAndBareWords) {
    const struct {
        const char* text;
        const char* value;  // of key "k"
    } cases[] = {
        {R"("k" "C:\\Program Files (x86)\\Steam")", R"(C:\Program Files (x86)\Steam)"},
        {R"("k" "say \"hi\"")", R"(say "hi")"},
        {R"("k" "a\tb\nc\rd")", "a\tb\nc\rd"},
        {R"("k" "D:\Games")", R"(D:\Games)"},  // a backslash before any other letter stands for itself
        {"// written by hand\n\"k\" // the key\n \"v\" // the value", "v"},
        {"k v", "v"},
        {"k\t\"two words\"", "two words"},
        {"\xEF\xBB\xBF\"k\" \"v\"", "v"},  // a UTF-8 byte order mark
        {"\"k\" \"line\nbreak\"", "line\nbreak"},
        {"\"k\" \"\"", ""},
        {"\"k\"\"v\"", "v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto file = parse_key_values(c.text);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->text("k"), c.value);
    }
    // Nothing but blanks and comments: an empty file.
    for (const char* empty : {"", "  \r\n\t", "// only a comment"}) {
        const auto file = parse_key_values(empty);
        ASSERT_TRUE(file) << empty;
        EXPECT_TRUE(file->children.empty());
    }
}

TEST(KeyValues, ADamagedTextIsNotRead) {
    const std::string nested_too_deep = [] {
        std::string text;
        for (std::size_t i = 0; i <= max_key_values_depth; ++i) text += "\"k\" { ";
        for (std::size_t i = 0; i <= max_key_values_depth; ++i) text += "} ";
        return text;
    }();
    const std::string cases[] = {
        "\"libraryfolders\" { \"0\" { \"path\" \"/mnt/games\" }",  // cut off
        "\"libraryfolders\" { } }",
        "}",
        "\"k\"",            // a key without its value
        "\"k\" \"v",        // no closing quote
        "\"k\" \"v\\",      // cut in an escape
        "{ \"k\" \"v\" }",  // a block without its key
        "\"k\" }",
        std::string("\"k\" \"v\0w\"", 9),  // a NUL: not text
        std::string("\"k\" v\0", 6),
        "\"k\" \"v\" \"orphan\"",
        nested_too_deep,
    };
    for (const std::string& text : cases) EXPECT_FALSE(parse_key_values(text)) << text;

    // Up to the depth allowed.
    std::string deepest;
    for (std::size_t i = 0; i < max_key_values_depth; ++i) deepest += "\"k\" { ";
    for (std::size_t i = 0; i < max_key_values_depth; ++i) deepest += "} ";
    EXPECT_TRUE(parse_key_values(deepest));
}

TEST(KeyValues, FilesWithinTheirBoundsOnly) {
    testing::TempFolder folder;
    const std::string padding(max_key_values_size - 20, ' ');
    const auto largest = make_file(folder.path() / "largest.vdf", "\"k\" \"v\"" + padding);
    const auto huge = make_file(folder.path() / "huge.vdf", "\"k\" \"v\"" + padding + std::string(20, ' '));
    ASSERT_EQ(std::filesystem::file_size(huge), max_key_values_size + 7);
    EXPECT_EQ(read_key_values(largest.u8string())->text("k"), "v");
    EXPECT_FALSE(read_key_values(huge.u8string()));
    EXPECT_FALSE(parse_key_values("\"k\" \"v\"" + padding + std::string(20, ' ')));
    EXPECT_FALSE(read_key_values((folder.path() / "missing.vdf").u8string()));
    EXPECT_FALSE(read_key_values(folder.path().u8string()));  // a folder
}

}  // namespace
}  // namespace velmorane::locate
