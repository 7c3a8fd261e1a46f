#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/settings/settings_support.h"

namespace {

namespace fs = std::filesystem;
using velmorane::testing::TempFolder;

std::string bytes_of(const fs::path& path) { return velmorane::testing::bytes_of(path.u8string()); }

std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct CliRun {
    int exit_code = -1;
    std::vector<std::string> lines;  // standard output
};

CliRun run_cli(const std::vector<std::string>& args) {
    std::string command = shell_quoted(VELMORANE_CLI);
    for (const auto& a : args) command += " " + shell_quoted(a);
    command += " 2>/dev/null";
    CliRun run;
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return run;
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, got);
    const int status = ::pclose(out);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    for (std::size_t from = 0, lf; (lf = text.find('\n', from)) != std::string::npos; from = lf + 1)
        run.lines.push_back(text.substr(from, lf - from));
    return run;
}

const std::string address = "192.168.1.52";
const std::string failed = "La modification du fichier a \u00e9chou\u00e9e.";
const std::string cannot_open = failed + " Impossible d'ouvrir le fichier.";
const std::string incomplete =
    failed + " Les modifications du fichier n'ont pas pu \u00eatre totalement effectu\u00e9es";

struct Case {
    const char* what;
    const char* game;
    const char* fixture;  // under the data folder; none for a missing file
    const char* file;     // where the copy goes, under a fresh folder
    int exit_code;
    std::string result;   // the last console entry; "{file}" stands for the file's path
    const char* written;  // a text the file holds afterwards; none when it must stay as it was
    bool packet_data;     // the DiRT channel list beside the settings file afterwards
};

const std::string dirt4 = "DiRT 4/hardwaresettings/hardware_settings_config.xml";
const std::string dirt_rally2 = "DiRT RALLY 2.0/hardwaresettings/hardware_settings_config.xml";

const Case cases[] = {
    {"DiRT 4", "DiRT 4", "dirt4/hardware_settings_config.xml", dirt4.c_str(), 0,
     "Fichier pour Dirt 4 modifi\u00e9 avec succ\u00e8s : {file}  ;)",
     "<udp enabled=\"true\" extradata=\"3\" ip=\"192.168.1.52\" port=\"20777\" delay=\"1\" />", true},
    {"DiRT RALLY 2.0", "DiRT RALLY 2.0", "dirt_rally2/hardware_settings_config.xml", dirt_rally2.c_str(), 0,
     "Fichier pour DiRT RALLY 2.0 modifi\u00e9 avec succ\u00e8s : {file}  ;)",
     "<udp enabled=\"true\" extradata=\"3\" ip=\"192.168.1.52\" port=\"20777\" delay=\"1\" />", true},
    {"F1 2018", "F1 2018", "f1/hardware_settings_config.xml", "F1 2018/hardware_settings_config.xml", 0,
     "Fichier pour F1 2018 modifi\u00e9 avec succ\u00e8s : {file}  ;)", "format=\"legacy\"", false},
    {"F1 2019", "F1 2019", "f1/hardware_settings_config.xml", "F1 2019/hardware_settings_config.xml", 0,
     "Fichier pour F1 2019 modifi\u00e9 avec succ\u00e8s : {file}  ;)", "format=\"2019\"", false},
    {"KartKraft", "KartKraft", "kartkraft/Game.ini", "Game.ini", 0,
     "Le fichier Game.ini a correctement \u00e9t\u00e9 modifi\u00e9 pour l'IP 192.168.1.52 .",
     "OutputEndpoints=192.168.1.52:5899\r\n", false},
    {"X-Plane 11", "X-Plane 11", "xplane11/X-Plane.prf", "X-Plane.prf", 0,
     "Fichier pour X-Plane 11 modifi\u00e9 avec succ\u00e8s : {file}", "\r\n_udp_rate 60.000000\r\n", false},
    {"X-Plane 12", "X-Plane 12", "xplane12/X-Plane.prf", "X-Plane.prf", 0,
     "Fichier pour X-Plane 12 modifi\u00e9 avec succ\u00e8s : {file}", "\r\n_snd_ip_str_42 192.168.1.52\r\n", false},

    {"DiRT 4 on a short file", "DiRT 4", "f1/hardware_settings_config.xml", dirt4.c_str(), 1, failed, nullptr,
     false},
    {"DiRT RALLY 2.0 on a file that is not XML", "DiRT RALLY 2.0", "kartkraft/Game.ini", dirt_rally2.c_str(), 1,
     failed, nullptr, false},
    {"DiRT RALLY 2.0 under another name", "DiRT RALLY 2.0", "dirt_rally2/hardware_settings_config.xml",
     "DiRT RALLY 2.0/hardwaresettings/copie.xml", 1, failed, "ip=\"192.168.1.52\"", false},
    {"F1 2018 without its line 15", "F1 2018", "dirt4/hardware_settings_config.xml",
     "F1 2018/hardware_settings_config.xml", 1, failed, nullptr, false},
    {"F1 2019 without its line 15", "F1 2019", "dirt4/hardware_settings_config.xml",
     "F1 2019/hardware_settings_config.xml", 1, failed, nullptr, false},
    {"KartKraft in a missing folder", "KartKraft", nullptr, "missing/Game.ini", 1, cannot_open, nullptr, false},
    {"X-Plane 11 on a missing file", "X-Plane 11", nullptr, "X-Plane.prf", 1, cannot_open, nullptr, false},
    {"X-Plane 12 on a file short of a key", "X-Plane 12", "xplane11/X-Plane.prf", "X-Plane.prf", 1, incomplete,
     "\r\n_Binet17 1\r\n_Binet18 0\r\n", false},
};

TEST(CliConfigure, EachGameEditsItsFileAndTheExitCodeFollowsTheResult) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const fs::path file = folder.path() / fs::u8path(c.file);
        std::string before;
        if (c.fixture) {
            fs::create_directories(file.parent_path());
            fs::copy_file(fs::path(VELMORANE_SETTINGS_DATA) / c.fixture, file);
            before = bytes_of(file);
        }
        const CliRun run = run_cli({"configure", c.game, file.u8string(), address});
        EXPECT_EQ(run.exit_code, c.exit_code);

        std::string result = c.result;
        if (const auto at = result.find("{file}"); at != std::string::npos) result.replace(at, 6, file.u8string());
        ASSERT_FALSE(run.lines.empty());
        EXPECT_EQ(run.lines.back(), result);

        if (c.written) {
            EXPECT_NE(bytes_of(file).find(c.written), std::string::npos) << bytes_of(file);
        } else {
            EXPECT_EQ(fs::exists(file), c.fixture != nullptr);
            EXPECT_EQ(bytes_of(file), before);
        }
        const fs::path packet = file.parent_path().parent_path() / "motionplatform" / "packet_data.xml";
        EXPECT_EQ(fs::exists(packet), c.packet_data);
    }
}

TEST(CliConfigure, TheConsoleShowsTheInstructionsBeforeTheResult) {
    TempFolder folder;
    const fs::path file = folder.path() / "Game.ini";
    const CliRun run = run_cli({"configure", "KartKraft", file.u8string(), address});
    EXPECT_EQ(run.exit_code, 0);
    const std::vector<std::string> console = {
        "Pour KartKraft, le fichier se trouve g\u00e9n\u00e9ralement \u00e0 cet emplacement :",
        std::string(116, '-'),
        "Le fichier Game.ini a correctement \u00e9t\u00e9 modifi\u00e9 pour l'IP 192.168.1.52 .",
    };
    auto next = run.lines.begin();
    for (const auto& entry : console) {
        next = std::find(next, run.lines.end(), entry);
        ASSERT_NE(next, run.lines.end()) << entry;
    }
    EXPECT_EQ(bytes_of(file), "[/Script/project_k.UDPManager]\r\nbConfigOverride=True\r\n"
                              "OutputEndpoints=192.168.1.52:5899\r\nbEnableOutputStandard=True\r\n\r\n");
}

TEST(CliConfigure, UsageErrorsTouchNothing) {
    const struct {
        const char* what;
        std::vector<std::string> args;  // after the file: "{file}" stands for it
    } cases[] = {
        {"unknown game", {"Dirt 4", "{file}", address}},
        {"a game that synchronises", {"iRacing", "{file}", address}},
        {"the no-game entry", {"S\u00e9lectionnez un jeu", "{file}", address}},
        {"an address the panel rejects", {"DiRT 4", "{file}", "192.168.1.255"}},
        {"a network prefix", {"DiRT 4", "{file}", "192.168.1."}},
        {"no address", {"DiRT 4", "{file}"}},
        {"one argument too many", {"DiRT 4", "{file}", address, "x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const fs::path file = folder.path() / fs::u8path(dirt4);
        fs::create_directories(file.parent_path());
        fs::copy_file(fs::path(VELMORANE_SETTINGS_DATA) / "dirt4/hardware_settings_config.xml", file);
        const std::string before = bytes_of(file);

        std::vector<std::string> args = {"configure"};
        for (const auto& a : c.args) args.push_back(a == "{file}" ? file.u8string() : a);
        const CliRun run = run_cli(args);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_TRUE(run.lines.empty());
        EXPECT_EQ(bytes_of(file), before);
    }
}

}  // namespace
