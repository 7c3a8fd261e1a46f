#include <gtest/gtest.h>

#include "core/adapters/settings/kartkraft.h"
#include "core/fake_host.h"
#include "settings_support.h"

namespace velmorane {
namespace {

using testing::bytes_of;
using testing::crlf_lines;
using testing::put_file;

const std::string failure = "La modification du fichier a \u00e9chou\u00e9e. Impossible d'ouvrir le fichier.";
const std::string success = "Le fichier Game.ini a correctement \u00e9t\u00e9 modifi\u00e9 pour l'IP 192.168.1.52 .";

const std::vector<std::string> section = {"[/Script/project_k.UDPManager]", "bConfigOverride=True",
                                          "OutputEndpoints=192.168.1.52:5899", "bEnableOutputStandard=True", ""};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class KartKraft : public ::testing::Test {
protected:
    std::optional<std::string> configure(const std::string& path) {
        testing::FakeHost host;
        refresh_game(host, "KartKraft");
        return host.state().core->edit_setups("KartKraft", path, "192.168.1.52");
    }
    testing::TempFolder folder;
    const std::string path = folder / "Game.ini";
};

TEST_F(KartKraft, AnEmptyOrMissingFileGetsExactlyTheFiveLines) {
    put_file(path, "");
    EXPECT_EQ(configure(path), success);
    EXPECT_EQ(bytes_of(path), "[/Script/project_k.UDPManager]\r\nbConfigOverride=True\r\n"
                              "OutputEndpoints=192.168.1.52:5899\r\nbEnableOutputStandard=True\r\n\r\n");

    const std::string created = folder / "new/Game.ini";
    put_file(folder / "new/other.ini", "");
    EXPECT_EQ(configure(created), success);
    EXPECT_EQ(bytes_of(created), crlf_lines(section));
}

TEST_F(KartKraft, TheSectionIsReplacedInPlaceOnceAndEveryOtherSectionKept) {
    const std::vector<std::string> before = {"[/Script/Engine.GameUserSettings]", "bUseVSync=False", ""};
    const std::vector<std::string> after = {"[ScalabilityGroups]", "sg.ResolutionQuality=100", ""};
    const std::vector<std::string> old_section = {"[/Script/project_k.UDPManager]", "bConfigOverride=False",
                                                  "OutputEndpoints=10.0.0.7:5899", "bEnableOutputMotion=True", "",
                                                  ""};
    put_file(path, crlf_lines(before + old_section + after + old_section + std::vector<std::string>{"[Last]", "a=1"},
                              false));
    EXPECT_EQ(configure(path), success);
    EXPECT_EQ(bytes_of(path), crlf_lines(before + section + after + std::vector<std::string>{"[Last]", "a=1"}, false));

    // Again, with another address: still one section, holding only the new address.
    testing::FakeHost host;
    refresh_game(host, "KartKraft");
    EXPECT_EQ(host.state().core->edit_setups("KartKraft", path, "10.1.1.9"),
              "Le fichier Game.ini a correctement \u00e9t\u00e9 modifi\u00e9 pour l'IP 10.1.1.9 .");
    const std::string bytes = bytes_of(path);
    EXPECT_EQ(bytes.find("OutputEndpoints=10.1.1.9:5899\r\n"), bytes.rfind("OutputEndpoints="));
}

TEST_F(KartKraft, TheSectionGoesAfterTheLastLineWhenTheFileHasNone) {
    const struct {
        const char* what;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"last line with its end", "[A]\r\nx=1\r\n", "[A]\r\nx=1\r\n" + crlf_lines(section)},
        {"last line without its end", "[A]\r\nx=1", "[A]\r\nx=1\r\n" + crlf_lines(section)},
        {"line feeds only", "[A]\nx=1\n", "[A]\nx=1\n" + crlf_lines(section)},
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

TEST_F(KartKraft, AFileThatCannotBeWrittenFailsAndStaysAsItWas) {
    const std::string bytes = "[A]\r\nx=1\r\n";
    put_file(path, bytes);
    testing::make_read_only(path);
    EXPECT_EQ(configure(path), failure);
    EXPECT_EQ(bytes_of(path), bytes);

    EXPECT_EQ(configure(folder / "missing/Game.ini"), failure);
    EXPECT_EQ(configure(folder.path().u8string()), failure);  // a folder
}

}  // namespace
}  // namespace velmorane
