/*
 * Checks a strict INI reader and its writer. read_ini turns bytes into sections and keys in file
 * order, or throws an IniError that begins with the number of the first faulty line. IniFile::set
 * changes a section in memory, and write_ini puts everything out in one fixed form, without the
 * comments. Text already in that form must come back byte for byte.
 */
#include <gtest/gtest.h>

#include "core/settings/ini_file.h"
#include "support/settings_support.h"

namespace velmorane::settings {
namespace {

using testing::crlf_lines;

// The file as "[section]" and "name|value" entries, in order.
std::vector<std::string> listed(const IniFile& file) {
    // Flattening to one list makes order part of the comparison. A section without keys gives its
    // header alone, and an empty value still shows its key, as "EMPTY|".
    std::vector<std::string> out;
    for (const IniSection& section : file.sections) {
        out.push_back("[" + section.name + "]");
        for (const IniKey& key : section.keys) out.push_back(key.name + "|" + key.value);
    }
    return out;
}

TEST(IniFile, ReadsNamesWithTheirCaseAndValuesAsWritten) {
    // Spaces and tabs around names and values are dropped, and whichever of '=' and ':' comes
    // first splits the line: "y = a = b" gives "a = b", "z:c=d" gives "c=d". A semicolon or hash
    // opens a comment only at the start of a line, after any indent; further on it belongs to the
    // value. Bytes outside ASCII pass through unchanged.
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> read;
    } cases[] = {
        {"the game's own form",
         crlf_lines({"[ALL]", "ENABLE=1", "", "[SIDEKICK]", "ACTIVE=1", "DISPLAY_NAME=Sidekick: fuel", "",
                     "[VELMORANE_EXP]", "ACTIVE=0"}),
         {"[ALL]", "ENABLE|1", "[SIDEKICK]", "ACTIVE|1", "DISPLAY_NAME|Sidekick: fuel", "[VELMORANE_EXP]", "ACTIVE|0"}},
        {"the written form",
         crlf_lines({"[A]", "KEY = value", "", "[B]", "EMPTY = ", ""}),
         {"[A]", "KEY|value", "[B]", "EMPTY|"}},
        {"case kept, in sections and keys",
         crlf_lines({"[Velmorane_Exp]", "Active=1", "ACTIVE=0", "[velmorane_exp]"}),
         {"[Velmorane_Exp]", "Active|1", "ACTIVE|0", "[velmorane_exp]"}},
        {"a colon, and the first sign splits",
         crlf_lines({"[A]", "x: 1", "y = a = b", "z:c=d", "url = http://host:80/"}),
         {"[A]", "x|1", "y|a = b", "z|c=d", "url|http://host:80/"}},
        {"semicolons and hashes inside values",
         crlf_lines({"[A]", "x = 1 ; not a comment", "y=#2", "z = ;"}),
         {"[A]", "x|1 ; not a comment", "y|#2", "z|;"}},
        {"comments, blanks and empty lines",
         crlf_lines(
             {"; made by hand", "# another", "", "  [A]  ", "\tx\t=\t1\t", "  ; indented comment", "", "   ", "y=2"}),
         {"[A]", "x|1", "y|2"}},
        {"an indented key right after its section",
         crlf_lines({"[A]", "   x = 1", "[B]", "\ty=2"}),
         {"[A]", "x|1", "[B]", "y|2"}},
        {"a key name in two sections",
         crlf_lines({"[A]", "ACTIVE=0", "[B]", "ACTIVE=1"}),
         {"[A]", "ACTIVE|0", "[B]", "ACTIVE|1"}},
        {"sections without keys",
         crlf_lines({"[EMPTY]", "", "[ALSO EMPTY]", "[A]", "x=1"}),
         {"[EMPTY]", "[ALSO EMPTY]", "[A]", "x|1"}},
        {"line feeds, and a last line without its end", "[A]\nx=1\n\n[B]\ny=2", {"[A]", "x|1", "[B]", "y|2"}},
        {"code page bytes", crlf_lines({"[Caf\xE9]", "nom=\xE9t\xE9"}), {"[Caf\xE9]", "nom|\xE9t\xE9"}},
        {"a long name, whole",
         crlf_lines({"[" + std::string(120, 'S') + "]", std::string(120, 'K') + "=1"}),
         {"[" + std::string(120, 'S') + "]", std::string(120, 'K') + "|1"}},
        {"nothing", "", {}},
        {"comments only", crlf_lines({"; nothing here", "#"}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Caught inside the loop so that one refused case is reported with its trace and the
        // remaining cases still run.
        try {
            const IniFile file = read_ini(c.bytes);
            EXPECT_EQ(listed(file), c.read);
            EXPECT_FALSE(file.utf8_mark);
        } catch (const IniError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(IniFile, AByteOrderMarkIsReadAndWrittenBack) {
    // The mark sits directly before "[A]", so it has to be taken off before the first line can be
    // read as a section.
    const std::string bytes = "\xEF\xBB\xBF" + crlf_lines({"[A]", "x = 1", ""});
    const IniFile file = read_ini(bytes);
    EXPECT_TRUE(file.utf8_mark);
    EXPECT_EQ(listed(file), (std::vector<std::string>{"[A]", "x|1"}));
    // Equality works because the input already has the written form: spaces around the sign and an
    // empty line after the section.
    EXPECT_EQ(write_ini(file), bytes);
}

TEST(IniFile, AFileThatIsNotStrictlyIniIsRefusedAtItsFirstFaultyLine) {
    // Lines count from 1. An indented key may follow its section header, as in the table of
    // accepted files, but after a key an indented line is refused, since it could be meant as a
    // continuation of the value. The last two rows hold the same kinds of fault in opposite order:
    // a repeated key must be found in the same pass as a line of text, or the later line would be
    // reported in one of them. The null byte case gives its length, as a plain literal would end
    // at the null.
    const struct {
        const char* what;
        std::string bytes;
        int line;
    } cases[] = {
        {"a key before the first section", crlf_lines({"ACTIVE=1", "[A]", "x=1"}), 1},
        {"a section given twice", crlf_lines({"[A]", "x=1", "[B]", "[A]"}), 4},
        {"a key given twice in one section", crlf_lines({"[A]", "x=1", "y=2", "x=1"}), 4},
        {"a line of text", crlf_lines({"[A]", "x=1", "just text"}), 3},
        {"an unclosed section", crlf_lines({"[A]", "[B"}), 2},
        {"an empty section name", crlf_lines({"[]", "x=1"}), 1},
        {"text after a section", crlf_lines({"[A] x=1"}), 1},
        {"a bracket inside a section name", crlf_lines({"[A]B]"}), 1},
        {"a value continued on an indented line", crlf_lines({"[A]", "x=1", "  more", "y=2"}), 3},
        {"an indented section after a key", crlf_lines({"[A]", "x=1", "  [B]"}), 3},
        {"a key without a name", crlf_lines({"[A]", " = 1"}), 2},
        {"a carriage return alone", "[A]\rx=1\r\n", 1},
        {"a null byte", crlf_lines({"[A]", std::string("x=1\0", 4)}), 2},
        {"a line longer than the reader takes", crlf_lines({"[A]", "x=" + std::string(5000, 'v')}), 2},
        {"the first of two faults", crlf_lines({"[A]", "oops", "x=1", "x=2"}), 2},
        {"the first of two faults, the other way round", crlf_lines({"[A]", "x=1", "x=2", "oops"}), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            read_ini(c.bytes);
            // Reached only if the reader accepted the bytes; any faulty file must throw before
            // this.
            ADD_FAILURE() << "read";
        } catch (const IniError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << e.what();
        }
    }
}

TEST(IniFile, WritesEverySectionWithEqualsSignsAndAnEmptyLineAfterIt) {
    IniFile file = read_ini(crlf_lines(
        {"; dropped", "[ALL]", "ENABLE=1", "[EMPTY]", "[VELMORANE_EXP]", "ACTIVE=0", "NAME:x", "LAST="}, false));
    IniSection* section = file.section("VELMORANE_EXP");
    // section() gives a null pointer for an unknown name, so the test has to stop here before
    // using it.
    ASSERT_NE(section, nullptr);
    // An existing key is changed where it stands, while the new one below goes to the end of the
    // section, after LAST.
    IniFile::set(*section, "ACTIVE", "1");
    IniFile::set(*section, "NEW", "2");
    // Names are looked up with their case, in line with a reader that accepts both spellings as
    // separate sections.
    EXPECT_EQ(file.section("velmorane_exp"), nullptr);

    // The comment is gone, the colon of NAME has become an equals sign, and the section without
    // keys keeps its header and empty line. An empty value leaves the space after its sign: "LAST
    // = ".
    const std::string written = crlf_lines({"[ALL]", "ENABLE = 1", "", "[EMPTY]", "", "[VELMORANE_EXP]", "ACTIVE = 1",
                                            "NAME = x", "LAST = ", "NEW = 2", ""});
    EXPECT_EQ(write_ini(file), written);
    // Reading and writing the result again changes nothing, so repeated edits do not pile up empty
    // lines.
    EXPECT_EQ(write_ini(read_ini(written)), written);
    // No sections means no bytes at all, not even a line end.
    EXPECT_EQ(write_ini(IniFile{}), "");
}

}  // namespace
}  // namespace velmorane::settings
