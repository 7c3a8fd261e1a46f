/*
 * Checks how the "Configurer" action writes the UDP output section into KartKraft's Game.ini. Each
 * test puts a file with chosen bytes into a temporary folder, runs configure() and compares both
 * the message and every byte of the result. The simulator's section must appear once with the
 * simulator's endpoint first, while other sections, other programs' receivers, the encoding and
 * the line ends are kept. When the file cannot be read as text or written, the failure message is
 * expected and the bytes must stay as they were.
 */
#include <gtest/gtest.h>

#include "core/games/kartkraft/kartkraft.h"
#include "support/configure_game.h"
#include "support/scratch_state_folder.h"
#include "support/settings_support.h"

namespace velmorane {
namespace {

using testing::bytes_of;
using testing::crlf_lines;
using testing::joined_lines;
using testing::put_file;
using testing::utf16_with_mark;

const std::string failure = "La modification du fichier a \u00e9chou\u00e9e. Impossible d'ouvrir le fichier.";
// The address is part of the text, so this fits only the default address of configure(); tests
// with another address spell out their own message.
const std::string success = "Le fichier Game.ini a correctement \u00e9t\u00e9 modifi\u00e9 pour l'IP 192.168.1.52 .";

// The closing empty string stands for the blank line that ends the section, so the written section
// is five lines long.
const std::vector<std::string> section = {"[/Script/project_k.UDPManager]", "bConfigOverride=True",
                                          "OutputEndpoints=192.168.1.52:5899", "bEnableOutputStandard=True", ""};

// Joins line lists so that an expected file can be written as a sum of its sections. A braced list
// cannot be an operand of +, which is why the calls spell out std::vector<std::string>. The left
// side is taken by value, so the named lists are not changed.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own folders and no
// Game.ini.
class KartKraft : public ::testing::Test {
protected:
    // The result line of "Configurer" on `path`.
    std::string configure(const std::string& path, const std::string& ip = "192.168.1.52") {
        // Only the first result line is returned, and at() throws if there is none, which fails
        // the test instead of reading past the end.
        return testing::configure_game("KartKraft", path, ip).at(0);
    }
    testing::ScratchStateFolder state;
    testing::TempFolder folder;
    // Built from folder, so it has to be declared after it: members are initialised in the order
    // of their declaration.
    const std::string path = folder / "Game.ini";
};

TEST_F(KartKraft, AnEmptyOrMissingFileGetsExactlyTheFiveLines) {
    put_file(path, "");
    EXPECT_EQ(configure(path), success);
    EXPECT_EQ(bytes_of(path),
              "[/Script/project_k.UDPManager]\r\nbConfigOverride=True\r\n"
              "OutputEndpoints=192.168.1.52:5899\r\nbEnableOutputStandard=True\r\n\r\n");

    const std::string created = folder / "new/Game.ini";
    // The neighbouring file makes sure the folder exists while Game.ini does not. A missing file
    // is created, but a missing folder is a failure, as the last test checks.
    put_file(folder / "new/other.ini", "");
    EXPECT_EQ(configure(created), success);
    EXPECT_EQ(bytes_of(created), crlf_lines(section));
}

TEST_F(KartKraft, TheSectionIsReplacedInPlaceOnceAndEveryOtherSectionKept) {
    const std::vector<std::string> before = {"[/Script/Engine.GameUserSettings]", "bUseVSync=False", ""};
    const std::vector<std::string> after = {"[ScalabilityGroups]", "sg.ResolutionQuality=100", ""};
    // This copy differs from the new section in every way that matters: a value to correct, an old
    // address on port 5899, a key to drop and two blank lines where one belongs. It is put in
    // twice, and the second copy must vanish with its blank lines.
    const std::vector<std::string> old_section = {"[/Script/project_k.UDPManager]",
                                                  "bConfigOverride=False",
                                                  "OutputEndpoints=10.0.0.7:5899",
                                                  "bEnableOutputMotion=True",
                                                  "",
                                                  ""};
    put_file(path,
             crlf_lines(before + old_section + after + old_section + std::vector<std::string>{"[Last]", "a=1"}, false));
    EXPECT_EQ(configure(path), success);
    EXPECT_EQ(bytes_of(path), crlf_lines(before + section + after + std::vector<std::string>{"[Last]", "a=1"}, false));

    // Again, with another address: still one section, holding only the new address.
    EXPECT_EQ(configure(path, "10.1.1.9"),
              "Le fichier Game.ini a correctement \u00e9t\u00e9 modifi\u00e9 pour l'IP 10.1.1.9 .");
    const std::string bytes = bytes_of(path);
    // The first line with the new address is also the last endpoint line of the file, so no older
    // endpoint is left after it.
    EXPECT_EQ(bytes.find("OutputEndpoints=10.1.1.9:5899\r\n"), bytes.rfind("OutputEndpoints="));
}

TEST_F(KartKraft, OtherProgramsEndpointsStayAfterTheSimulatorsAndThoseOnItsPortAreReplaced) {
    const std::string name = "[/Script/project_k.UDPManager]";
    const std::vector<std::string> before = {"[/Script/Engine.GameUserSettings]", "bUseVSync=False", ""};
    const std::vector<std::string> after = {"[ScalabilityGroups]", "sg.ResolutionQuality=100.000000"};
    // The section with the simulator's lines, and `kept` between its endpoint and the last key.
    const auto ours = [&](const std::vector<std::string>& kept) {
        return std::vector<std::string>{name, "bConfigOverride=True", "OutputEndpoints=192.168.1.52:5899"} + kept +
               std::vector<std::string>{"bEnableOutputStandard=True", ""};
    };
    const struct {
        const char* what;
        std::vector<std::string> read;
        std::vector<std::string> written;
    } cases[] = {
        {"the maker's two receivers",
         {name, "bConfigOverride=True", "OutputEndpoints=\"127.0.0.1:5000\"", "OutputEndpoints=\"10.0.0.1:5001\"",
          "bEnableOutputStandard=True", ""},
         ours({"OutputEndpoints=\"127.0.0.1:5000\"", "OutputEndpoints=\"10.0.0.1:5001\""})},
        {"one receiver on the simulator's port, one elsewhere",
         {name, "bConfigOverride=False", "OutputEndpoints=10.0.0.7:5899", "OutputEndpoints=127.0.0.1:5000",
          "bEnableOutputMotion=True", ""},
         ours({"OutputEndpoints=127.0.0.1:5000"})},
        {"the three keys only",
         {name, "bConfigOverride=True", "OutputEndpoints=10.0.0.7:5899", "bEnableOutputStandard=True", ""},
         ours({})},
        {"keys as Unreal Engine reads them",
         {name, "+OutputEndpoints=\"127.0.0.1:5000\"", "  outputendpoints = 127.0.0.1:5002  ",
          "OutputEndpoints=\"192.168.1.20:05899\"", ".OutputEndpoints=127.0.0.1", "bEnableOutputStandard=True", ""},
         ours({"+OutputEndpoints=\"127.0.0.1:5000\"", "  outputendpoints = 127.0.0.1:5002  ",
               ".OutputEndpoints=127.0.0.1"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put_file(path, crlf_lines(before + c.read + after));
        EXPECT_EQ(configure(path), success);
        EXPECT_EQ(bytes_of(path), crlf_lines(before + c.written + after));
    }

    // The receivers of a second copy of the section follow those of the first; once more with
    // another address, every receiver stays and the simulator's line changes.
    put_file(path, crlf_lines(before + std::vector<std::string>{name, "OutputEndpoints=\"127.0.0.1:5000\"", ""} +
                              after + std::vector<std::string>{name, "OutputEndpoints=10.0.0.1:5001"}));
    EXPECT_EQ(configure(path), success);
    const std::vector<std::string> receivers = {"OutputEndpoints=\"127.0.0.1:5000\"", "OutputEndpoints=10.0.0.1:5001"};
    EXPECT_EQ(bytes_of(path), crlf_lines(before + ours(receivers) + after));
    configure(path, "10.1.1.9");
    EXPECT_EQ(
        bytes_of(path),
        crlf_lines(before + std::vector<std::string>{name, "bConfigOverride=True", "OutputEndpoints=10.1.1.9:5899"} +
                   receivers + std::vector<std::string>{"bEnableOutputStandard=True", ""} + after));
}

TEST_F(KartKraft, TheSectionGoesAfterTheLastLineWhenTheFileHasNone) {
    // The added lines take the line end the file already uses, and a last line without one is
    // ended first, or the section name would be glued to x=1. The look-alike shows that the
    // section name must match as a whole and not just at its start.
    const struct {
        const char* what;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"last line with its end", "[A]\r\nx=1\r\n", "[A]\r\nx=1\r\n" + crlf_lines(section)},
        {"last line without its end", "[A]\r\nx=1", "[A]\r\nx=1\r\n" + crlf_lines(section)},
        {"line feeds only", "[A]\nx=1", "[A]\nx=1\n" + joined_lines(section, "\n")},
        {"a look-alike section", "[/Script/project_k.UDPManagerX]\r\n",
         "[/Script/project_k.UDPManagerX]\r\n" + crlf_lines(section)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put_file(path, c.bytes);
        EXPECT_EQ(configure(path), success);
        EXPECT_EQ(bytes_of(path), c.expected);
    }
}

TEST_F(KartKraft, AFileInAnotherEncodingOrWithOtherLineEndsKeepsThemAndGetsOneSection) {
    // As Unreal Engine saves a Game.ini holding text outside ASCII.
    const std::vector<std::string> profile = {"[/Script/project_k.ProfileSettings]",
                                              "PlayerName=Zo\u00e9 Br\u00fbl\u00e9", "Team=\u00c9curie \u2691", ""};
    const std::vector<std::string> old_section = {"[/Script/project_k.UDPManager]", "bConfigOverride=False",
                                                  "OutputEndpoints=127.0.0.1:5899", ""};
    const std::vector<std::string> scalability = {"[ScalabilityGroups]", "sg.ViewDistanceQuality=3"};
    const std::vector<std::string> read = profile + old_section + scalability;
    const std::vector<std::string> written = profile + section + scalability;
    // In each row the bytes differ only in the section, so the mark at the start, the byte order
    // and the accented text must survive being decoded and encoded again. The rows without an old
    // section also check that lines added at the end use the file's own encoding and line ends.
    const struct {
        const char* what;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"UTF-16 LE", utf16_with_mark(crlf_lines(read)), utf16_with_mark(crlf_lines(written))},
        {"UTF-16 BE", utf16_with_mark(crlf_lines(read), true), utf16_with_mark(crlf_lines(written), true)},
        {"UTF-16 LE, the section at the end", utf16_with_mark(crlf_lines(profile)),
         utf16_with_mark(crlf_lines(profile + section))},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + crlf_lines(read), "\xEF\xBB\xBF" + crlf_lines(written)},
        {"CR only", joined_lines(read, "\r"), joined_lines(written, "\r")},
        {"CR only, the section at the end", joined_lines(profile, "\r"), joined_lines(profile + section, "\r")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put_file(path, c.bytes);
        EXPECT_EQ(configure(path), success);
        EXPECT_EQ(bytes_of(path), c.expected);
    }
}

TEST_F(KartKraft, AFileThatCannotBeReadAsTextOrWrittenFailsAndStaysAsItWas) {
    // The UTF-16 rows give an explicit length because a string built from a plain literal would
    // stop at the first zero byte. In the last one the unit 0xD83C, the first half of a pair, is
    // followed by "]" instead of its second half, so the text cannot be decoded.
    const struct {
        const char* what;
        std::string bytes;
        bool read_only;
    } cases[] = {
        {"read-only", "[A]\r\nx=1\r\n", true},
        {"UTF-16 without its mark", std::string("[\0A\0]\0\r\0\n\0", 10), false},
        {"UTF-16 with a surrogate alone", std::string("\xFF\xFE[\0\x3C\xD8]\0", 8), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has a folder of its own, so the file made read-only does not get in the way of
        // the next one.
        const std::string file = folder / (std::string(c.what) + "/Game.ini");
        put_file(file, c.bytes);
        if (c.read_only) testing::make_read_only(file);
        // Compares the whole list of result lines, so a failure must report this one line and
        // nothing more.
        EXPECT_EQ(testing::configure_game("KartKraft", file), std::vector<std::string>{failure});
        EXPECT_EQ(bytes_of(file), c.bytes);
    }

    EXPECT_EQ(configure(folder / "missing/Game.ini"), failure);
    EXPECT_EQ(configure(folder.path().u8string()), failure);  // a folder
}

}  // namespace
}  // namespace velmorane
