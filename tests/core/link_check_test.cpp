// The link check of each game, on files shaped like those the games save: configured, then each
// point undone in turn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "core/catalogue.h"
#include "core/games/assetto_corsa/assetto_corsa.h"
#include "core/games/flight_simulator/flight_simulator.h"
#include "core/games/hardware_settings/hardware_settings.h"
#include "core/games/rfactor2/rfactor2.h"
#include "core/link_check.h"
#include "core/settings/backups.h"
#include "core/settings/text_lines.h"
#include "support/configure_game.h"
#include "support/pe_file.h"
#include "support/rf2_install.h"
#include "support/scratch_state_folder.h"
#include "support/settings_support.h"
#include "support/temp_folder.h"

namespace velmorane {
namespace {

namespace fs = std::filesystem;
using testing::crlf_lines;
using testing::put_file;
using testing::TempFolder;
using testing::unit_of;

const std::string ip = "192.168.1.52";
constexpr char sep = static_cast<char>(fs::path::preferred_separator);

// An environment variable set, or cleared (none), while the object lives; cleared after.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) { set(value); }
    ~ScopedEnvironment() { set(std::nullopt); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void set(const std::optional<std::string>& value) {
#ifdef _WIN32
        _putenv_s(name_, value ? value->c_str() : "");
#else
        if (value)
            setenv(name_, value->c_str(), 1);
        else
            unsetenv(name_);
#endif
    }
    const char* name_;
};

// A query on the test's own folders.
LinkQuery query_for(const std::optional<std::string>& file, const TempFolder& folder) {
    LinkQuery q;
    q.address = ip;
    q.file = file;
    q.program_folder = folder / "program";
    q.state_folder = folder / "state";
    q.documents = folder / "Documents";
    q.under_proton = false;
    return q;
}

// The points that are not in place, by their "todo".
std::vector<std::string> todos(const std::vector<LinkPoint>& points) {
    std::vector<std::string> out;
    for (const LinkPoint& p : points)
        if (!p.ok()) out.push_back(*p.todo);
    return out;
}

// One case: how the files differ from a configured game, and what the check must say then
// (the start of every todo, in order; none: every point in place).
struct Case {
    const char* what;
    std::function<void(std::string& file_text)> change;
    std::vector<std::string> todo_starts;
    bool remove_file = false;
};

void expect_todos(const std::vector<LinkPoint>& points, const std::vector<std::string>& starts) {
    const auto got = todos(points);
    ASSERT_EQ(got.size(), starts.size()) << ::testing::PrintToString(got);
    for (std::size_t i = 0; i < starts.size(); ++i) EXPECT_EQ(got[i].rfind(starts[i], 0), 0u) << got[i];
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// --- DiRT and F1: hardware_settings_config.xml ------------------------------------------------------

std::string dirt_settings(const std::string& address) {
    return crlf_lines({
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>",
        "<hardware_settings_config version=\"38\" deviceId=\"0x1B80\" vendorId=\"0x10DE\">",
        "\t<audio_card>",
        "\t\t<audio name=\"default\" mono=\"false\" />",
        "\t</audio_card>",
        "\t<motion_platform>",
        "\t\t<dbox enabled=\"true\" />",
        "\t\t<udp enabled=\"true\" extradata=\"3\" ip=\"" + address + "\" port=\"20777\" delay=\"1\" />",
        "\t\t<custom_udp enabled=\"true\" filename=\"packet_data.xml\" ip=\"" + address +
            "\" port=\"20777\" delay=\"1\" />",
        "\t\t<fanatec enabled=\"true\" pitchGain=\"120\" rollGain=\"120\" />",
        "\t</motion_platform>",
        "</hardware_settings_config>",
    });
}

std::string f1_settings(const std::string& address, const std::string& format) {
    return crlf_lines({
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>",
        "<hardware_settings_config version=\"62\" deviceId=\"0x1B80\" vendorId=\"0x10DE\">",
        "\t<motion>",
        "\t\t<dbox enabled=\"true\" />",
        "\t\t<udp enabled=\"true\" broadcast=\"true\" ip=\"" + address + "\" port=\"20777\" sendRate=\"60\" format=\"" +
            format + "\" yourTelemetry=\"restricted\" />",
        "\t</motion>",
        "</hardware_settings_config>",
    });
}

class HardwareSettingsCheck : public ::testing::Test {
protected:
    std::vector<LinkPoint> check(const char* game, const std::optional<std::string>& file) {
        return check_link(unit_of(game), query_for(file, folder));
    }
    TempFolder folder;
    const std::string settings = folder / "My Games/DiRT 4/hardwaresettings/hardware_settings_config.xml";
    const std::string packet = folder / "My Games/DiRT 4/motionplatform/packet_data.xml";
};

TEST_F(HardwareSettingsCheck, DirtGamesConfiguredThenEachPointUndone) {
    const Case cases[] = {
        {"configured", nullptr, {}},
        {"another address",
         [](std::string& t) { replace_all(t, ip, "192.168.1.30"); },
         {"envoie vers 192.168.1.30", "envoie vers 192.168.1.30"}},
        {"output off",
         [](std::string& t) { replace_all(t, "<udp enabled=\"true\"", "<udp enabled=\"false\""); },
         {"sortie d\u00e9sactiv\u00e9e"}},
        {"another port",
         [](std::string& t) {
             replace_all(t, ip + "\" port=\"20777\" delay=\"1\" />\r\n\t\t<fanatec",
                         ip + "\" port=\"20778\" delay=\"1\" />\r\n\t\t<fanatec");
         },
         {"envoie sur le port 20778 au lieu de 20777"}},
        {"custom output reading another list",
         [](std::string& t) { replace_all(t, "packet_data.xml", "mine.xml"); },
         {"ne lit pas packet_data.xml"}},
        {"file missing", nullptr, {"introuvable"}, true},
    };
    for (const char* game : {"DiRT 4", "DiRT RALLY 2.0"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(game) + ", " + c.what);
            std::string text = dirt_settings(ip);
            if (c.change) c.change(text);
            put_file(settings, text);
            put_file(packet, settings::packet_data());
            const auto points = check(game, c.remove_file ? std::nullopt : std::optional<std::string>(settings));
            expect_todos(points, c.todo_starts);
        }
    }
}

TEST_F(HardwareSettingsCheck, DirtChannelListMissingOrForeign) {
    put_file(settings, dirt_settings(ip));
    expect_todos(check("DiRT 4", settings), {"absente"});
    // Another program's list, as such programs write it: LF ends, other channels.
    put_file(packet, "<custom_udp>\n<float channel=\"speed\" scale=\"1.0\" />\n</custom_udp>\n");
    expect_todos(check("DiRT 4", settings), {"n'est pas celle du Configurateur Velmorane"});
    // Ours with the line ends another editor gave it is still ours.
    std::string ours = settings::packet_data();
    replace_all(ours, "\r\n", "\n");
    put_file(packet, ours);
    expect_todos(check("DiRT 4", settings), {});
}

TEST_F(HardwareSettingsCheck, F1GamesConfiguredThenEachPointUndone) {
    const struct {
        const char* game;
        const char* format;
    } games[] = {{"F1 2018", "legacy"}, {"F1 2019", "2019"}};
    for (const auto& g : games) {
        const struct {
            const char* what;
            std::string text;
            std::vector<std::string> todo_starts;
        } cases[] = {
            {"configured", f1_settings(ip, g.format), {}},
            {"another address", f1_settings("192.168.1.30", g.format), {"envoie vers 192.168.1.30"}},
            {"another format", f1_settings(ip, "2020"), {"\"2020\" au lieu de"}},
            {"output off",
             [&] {
                 std::string t = f1_settings(ip, g.format);
                 replace_all(t, "<udp enabled=\"true\"", "<udp enabled=\"false\"");
                 return t;
             }(),
             {"sortie d\u00e9sactiv\u00e9e"}},
            {"not XML", "<hardware_settings_config>\r\n<motion>\r\n", {"n'est pas un fichier XML lisible"}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(g.game) + ", " + c.what);
            put_file(settings, c.text);
            expect_todos(check(g.game, settings), c.todo_starts);
        }
    }
    // The F1 games write no channel list: nothing is said of one.
    for (const LinkPoint& p : check("F1 2019", settings)) EXPECT_EQ(p.subject.find("canaux"), std::string::npos);
}

TEST_F(HardwareSettingsCheck, ConfiguredByConfigurerEveryPointIsInPlace) {
    // The game's file as DiRT 4 saves it (values by position on lines 54 and 55 in its own file
    // are covered by the edit's tests): DiRT Rally 2.0's, edited by name.
    put_file(settings, crlf_lines({
                           "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>",
                           "<hardware_settings_config version=\"38\">",
                           "\t<motion_platform>",
                           "\t\t<udp enabled=\"false\" extradata=\"0\" ip=\"127.0.0.1\" port=\"20777\" />",
                           "\t\t<custom_udp enabled=\"false\" filename=\"packet_data.xml\" ip=\"127.0.0.1\" "
                           "port=\"20777\" delay=\"1\" />",
                           "\t</motion_platform>",
                           "</hardware_settings_config>",
                       }));
    expect_todos(check("DiRT RALLY 2.0", settings),
                 {"sortie d\u00e9sactiv\u00e9e", "sortie d\u00e9sactiv\u00e9e", "absente"});
    testing::ScratchStateFolder state;
    testing::configure_game("DiRT RALLY 2.0", settings, ip);
    expect_todos(check("DiRT RALLY 2.0", settings), {});
}

TEST_F(HardwareSettingsCheck, WithoutAnAddressTheCheckSaysWhereTheGameSends) {
    put_file(settings, f1_settings("192.168.1.30", "2019"));
    LinkQuery q = query_for(settings, folder);
    q.address.reset();
    const auto points = check_link(unit_of("F1 2019"), q);
    expect_todos(points, {});
    EXPECT_EQ(points[1].line(), "Sortie UDP (udp) (vers 192.168.1.30) : ok");
}

// "Configurer" while the game runs changes nothing and says to quit it first.
TEST(HardwareSettingsRunning, ConfigurerWithTheGameRunningChangesNothing) {
    const struct {
        const char* game;
        std::shared_ptr<Adapter> (*make)(platform::ProcessView);
        const char* process;  // as the system lists it
    } games[] = {
        {"DiRT 4", [](platform::ProcessView v) -> std::shared_ptr<Adapter> { return std::make_shared<D4_Func>(v); },
         "DiRT4.exe"},
        {"DiRT RALLY 2.0",
         [](platform::ProcessView v) -> std::shared_ptr<Adapter> { return std::make_shared<DR2_Func>(v); },
         "DirtRally2.exe"},
        {"F1 2018", [](platform::ProcessView v) -> std::shared_ptr<Adapter> { return std::make_shared<F18_Func>(v); },
         "F1_2018.exe"},
        {"F1 2019", [](platform::ProcessView v) -> std::shared_ptr<Adapter> { return std::make_shared<F19_Func>(v); },
         "F1_2019_dx12.exe"},
    };
    for (const auto& g : games) {
        SCOPED_TRACE(g.game);
        testing::ScratchStateFolder state;
        TempFolder folder;
        const std::string file = folder / "hardwaresettings/hardware_settings_config.xml";
        const std::string before = f1_settings("127.0.0.1", "2018");
        put_file(file, before);
        for (const bool running : {true, false}) {
            platform::ProcessView view;
            view.ids = [] { return std::vector<platform::ProcessId>{7, 8}; };
            view.name = [&](platform::ProcessId id) -> std::optional<std::string> {
                return id == 8 && running ? g.process : "explorer.exe";
            };
            testing::FakeHost host;
            host.state().unit = &unit_of(g.game);
            const auto adapter = g.make(view);
            adapter->init(host);
            adapter->edit_setups(g.game, file, ip);
            if (running) {
                EXPECT_EQ(host.lines, std::vector<std::string>{quit_game_first(g.game)});
                EXPECT_EQ(adapter->last_edit_ok(), false);
                EXPECT_EQ(testing::bytes_of(file), before);
            } else {
                // The edit itself runs (on a file of another member of the family, it may fail).
                ASSERT_FALSE(host.lines.empty());
                EXPECT_NE(host.lines.front(), quit_game_first(g.game));
            }
        }
    }
}

// --- KartKraft and X-Plane --------------------------------------------------------------------

TEST(OtherFileGamesCheck, KartKraftConfiguredThenEachPointUndone) {
    TempFolder folder;
    const std::string file = folder / "Game.ini";
    const auto game_ini = [](const std::vector<std::string>& section) {
        std::vector<std::string> lines{"[/Script/Engine.GameUserSettings]", "bUseVSync=False", ""};
        lines.insert(lines.end(), section.begin(), section.end());
        lines.insert(lines.end(), {"", "[ScalabilityGroups]", "sg.ResolutionQuality=100.000000"});
        return crlf_lines(lines);
    };
    const std::string header = "[/Script/project_k.UDPManager]";
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> todo_starts;
    } cases[] = {
        {"configured, another program's endpoint kept",
         game_ini({header, "bConfigOverride=True", "OutputEndpoints=" + ip + ":5899", "OutputEndpoints=127.0.0.1:5898",
                   "bEnableOutputStandard=True"}),
         {}},
        {"another address",
         game_ini({header, "bConfigOverride=True", "OutputEndpoints=192.168.1.30:5899", "bEnableOutputStandard=True"}),
         {"envoie vers 192.168.1.30"}},
        {"output off",
         game_ini({header, "bConfigOverride=True", "OutputEndpoints=" + ip + ":5899", "bEnableOutputStandard=False"}),
         {"sortie d\u00e9sactiv\u00e9e"}},
        {"only another program's endpoint",
         game_ini({header, "bConfigOverride=True", "OutputEndpoints=127.0.0.1:5898", "bEnableOutputStandard=True"}),
         {"aucune adresse"}},
        {"no section", game_ini({}), {"sortie d\u00e9sactiv\u00e9e"}},
        {"UTF-16, configured",
         testing::utf16_with_mark(game_ini(
             {header, "bConfigOverride=True", "+OutputEndpoints=\"" + ip + ":5899\"", "bEnableOutputStandard=True"})),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put_file(file, c.text);
        expect_todos(check_link(unit_of("KartKraft"), query_for(file, folder)), c.todo_starts);
    }
    expect_todos(check_link(unit_of("KartKraft"), query_for(std::nullopt, folder)), {"introuvable"});
}

TEST(OtherFileGamesCheck, XPlaneConfiguredThenEachPointUndone) {
    TempFolder folder;
    const std::string file = folder / "Output/preferences/X-Plane.prf";
    // As X-Plane 12 saves it: a header, flags, then the send slots' families.
    const auto prf = [](const std::string& flag17, const std::string& use, const std::string& address,
                        const std::string& port) {
        return crlf_lines({"I", "1200 Version", "_Binet2 0", "_Binet17 " + flag17, "_Binet170 0", "_snd_port 49001",
                           "_snd_use_ip_0 0", "_snd_use_ip_42 " + use, "_snd_pt_str_0 49000", "_snd_pt_str_42 " + port,
                           "_snd_ip_str_42 " + address});
    };
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> todo_starts;
    } cases[] = {
        {"configured", prf("1", "1", ip, "49000"), {}},
        {"another address", prf("1", "1", "192.168.1.30", "49000"), {"envoie vers 192.168.1.30"}},
        {"send slot off", prf("1", "0", ip, "49000"), {"sortie d\u00e9sactiv\u00e9e"}},
        {"another port", prf("1", "1", ip, "49001"), {"envoie sur le port 49001"}},
        {"data output off", prf("0", "1", ip, "49000"), {"les donn\u00e9es 17 ne sont pas envoy\u00e9es"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put_file(file, c.text);
        expect_todos(check_link(unit_of("X-Plane 12"), query_for(file, folder)), c.todo_starts);
    }
    expect_todos(check_link(unit_of("X-Plane 11"), query_for(std::nullopt, folder)), {"introuvable"});
}

// --- rFactor 2 ----------------------------------------------------------------------------------

TEST(Rfactor2Check, PluginAbsentOursForeignAndItsSwitch) {
    testing::Rf2Install game;
    TempFolder folder;
    const auto check = [&] { return check_link(unit_of("rFactor2"), query_for(game.exe(), folder)); };
    put_file(game.exe(), "MZ");
    put_file(game.settings(), testing::plugin_settings("1"));
    expect_todos(check(), {"absent"});

    put_file(game.dll(), testing::our_plugin());
    auto points = check();
    expect_todos(points, {});
    EXPECT_EQ(points[0].line(), "Plugin " + game.dll() + " : ok");

    put_file(game.dll(), testing::pe_with_version({{"ProductName", "rF2 Shared Memory Map Plugin"}}));
    points = check();
    expect_todos(points, {});
    EXPECT_NE(points[0].subject.find("celui d'un autre programme"), std::string::npos);

    put_file(game.settings(), testing::plugin_settings("0"));
    expect_todos(check(), {"plugin d\u00e9sactiv\u00e9"});
    put_file(game.settings(), crlf_lines({"{", "  \"rf2headlights.dll\":{", "    \" Enabled\":1", "  }", "}"}));
    expect_todos(check(), {"le plugin n'y figure pas"});
    fs::remove(fs::u8path(game.settings()));
    expect_todos(check(), {"fichier absent ; lancez rFactor 2 une fois"});
    expect_todos(check_link(unit_of("rFactor2"), query_for(std::nullopt, folder)), {"introuvable"});
}

// --- Flight Simulator ---------------------------------------------------------------------------

TEST(FlightSimulatorCheck, LibraryPresentInAnSdkOrNowhere) {
    TempFolder folder;
    const LinkQuery q = query_for(std::nullopt, folder);
    const std::string library = sync::fs_library_path(q.program_folder);
    const std::string sdk = folder / "MSFS SDK";
    const std::string sdk_library = (fs::u8path(sdk) / "SimConnect SDK" / "lib" / "SimConnect.dll").u8string();
    ScopedEnvironment no_2024("MSFS2024_SDK", std::nullopt);
    ScopedEnvironment variable("MSFS_SDK", sdk + sep);

    for (const char* game : {"Flight Simulator 2020", "Flight Simulator 2024"}) {
        SCOPED_TRACE(game);
        expect_todos(check_link(unit_of(game), q), {"introuvable ; installez le SDK"});
        put_file(sdk_library, "stand-in library");
        const auto points = check_link(unit_of(game), q);
        expect_todos(points, {"absente ; un SDK en a une copie : " + sdk_library +
                              " ; copiez-la avec : velmorane-cli "
                              "check \"" +
                              game + "\" " + ip + " --copy-simconnect"});
        put_file(library, "library");
        expect_todos(check_link(unit_of(game), q), {});
        fs::remove_all(fs::u8path(folder.path().u8string()));
    }
}

TEST(FlightSimulatorCheck, The2024SdkComesFirstForItsYearOnly) {
    TempFolder folder;
    const std::string sdk2020 = folder / "2020", sdk2024 = folder / "2024";
    ScopedEnvironment v2020("MSFS_SDK", sdk2020);
    ScopedEnvironment v2024("MSFS2024_SDK", sdk2024);
    const auto library_in = [](const std::string& sdk) {
        return (fs::u8path(sdk) / "SimConnect SDK" / "lib" / "SimConnect.dll").u8string();
    };
    put_file(library_in(sdk2020), "2020");
    EXPECT_EQ(sync::installed_sdk_library(sync::fs2024_edition()), library_in(sdk2020));
    put_file(library_in(sdk2024), "2024");
    EXPECT_EQ(sync::installed_sdk_library(sync::fs2024_edition()), library_in(sdk2024));
    EXPECT_EQ(sync::installed_sdk_library(sync::fs2020_edition()), library_in(sdk2020));
    fs::remove(fs::u8path(library_in(sdk2020)));
    // The 2024 SDK's library is not known to serve Flight Simulator 2020.
    EXPECT_EQ(sync::installed_sdk_library(sync::fs2020_edition()), std::nullopt);

    // The copy lands in the program folder, and nothing else is read from the SDK.
    const std::string program = folder / "program";
    EXPECT_EQ(sync::copy_sdk_library(sync::fs2024_edition(), program), library_in(sdk2024));
    EXPECT_EQ(testing::bytes_of(sync::fs_library_path(program)), "2024");
    EXPECT_THROW(sync::copy_sdk_library(sync::fs2020_edition(), program), std::runtime_error);
}

// --- The games whose datagrams this program translates: their file sends to its bridge ------------

// Found nowhere, as the game left it (sending to the simulator's port itself), then configured.
TEST(RelayGamesCheck, TheFileSendsToThisProgramOnlyOnceConfigured) {
    testing::ScratchStateFolder state;
    const struct {
        const char* game;
        const char* file;
        std::string as_left;
    } cases[] = {
        {"F1 22", "hardware_settings_config.xml", f1_settings("127.0.0.1", "2022")},
        {"F1 25", "hardware_settings_config.xml",
         crlf_lines({"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>", "<hardware_settings_config version=\"54\">",
                     "\t<motion>",
                     "\t\t<udp enabled=\"true\" broadcast=\"false\" ip=\"127.0.0.1\" port=\"20777\" "
                     "sendRate=\"30\" format=\"2025\" yourTelemetry=\"restricted\" onlineNames=\"off\" />",
                     "\t</motion>", "</hardware_settings_config>"})},
        {"EA SPORTS WRC", "config.json",
         "{\r\n\t\"schema\": 2,\r\n\t\"udp\": {\r\n\t\t\"packets\": [\r\n\t\t\t{\r\n\t\t\t\t\"structure\": "
         "\"wrc\",\r\n\t\t\t\t\"packet\": \"session_update\",\r\n\t\t\t\t\"ip\": \"127.0.0.1\",\r\n\t\t\t\t\"port\": "
         "20777,\r\n\t\t\t\t\"frequencyHz\": -1,\r\n\t\t\t\t\"bEnabled\": false\r\n\t\t\t}\r\n\t\t]\r\n\t}\r\n}\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game);
        TempFolder folder;
        const std::string path = folder / c.file;
        const auto check = [&](const std::optional<std::string>& file) {
            return check_link(unit_of(c.game), query_for(file, folder));
        };
        expect_todos(check(std::nullopt), {"introuvable"});
        put_file(path, c.as_left);
        expect_todos(check(path), {"le jeu n'y envoie pas"});
        testing::configure_game(c.game, path);
        const auto points = check(path);
        expect_todos(points, {});
        EXPECT_EQ(points.size(), 2u);
        ASSERT_TRUE(settings::restore_latest(unit_of(c.game)));
    }
}

// --- The games whose link needs nothing on this PC ----------------------------------------------

TEST(LinkCheck, EveryGameWithAFileOrALibraryHasItsCheck) {
    TempFolder folder;
    for (const GameEntry& entry : games()) {
        SCOPED_TRACE(entry.display_name);
        const bool has = entry.unit.places || fs_edition_of(entry.unit);
        EXPECT_EQ(entry.unit.link != nullptr, has);
        // Nothing found: the check says what to do, and reads only.
        const auto points = check_link(entry.unit, query_for(std::nullopt, folder));
        EXPECT_EQ(points.empty(), !has);
        if (has) {
            EXPECT_FALSE(all_ok(points));
        }
    }
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

}  // namespace
}  // namespace velmorane
