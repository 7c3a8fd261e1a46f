// velmorane-cli check: its lines and exit codes on copies of game files and program folders of the
// tests' own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/built_paths.h"
#include "support/cli_run.h"
#include "support/settings_support.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using velmorane::testing::CliRun;
using velmorane::testing::run_cli;
using velmorane::testing::TempFolder;

// Each case here that needs an accepted address uses this one. The address written into a file by
// "configure" and the one later passed to "check" must be the same for the ok lines to appear.
const std::string address = "192.168.1.52";

// The suffix " : ok" is 5 characters long. The size test comes first because on a shorter line
// size() - 5 would wrap round, and compare() throws when its start lies past the end.
bool ends_with_ok(const std::string& line) {
    return line.size() >= 5 && line.compare(line.size() - 5, 5, " : ok") == 0;
}

TEST(CheckCommand, UsageErrorsExitWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"check"},
        {"check", "DiRT 4"},
        {"check", "Nope", address},
        {"check", "DiRT 4", "192.168.1.2"},
        {"check", "DiRT 4", address, "--bogus"},
        {"check", "DiRT 4", address, "--file"},
        {"check", "DiRT 4", address, "--copy-simconnect"},
        {"check", "DiRT 4", address, "extra"},
    };
    // Exit code 2 is kept for a command line that cannot be run. A check that runs and finds
    // something to do gives 1, as the tests below show, so a script can tell the two apart.
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const CliRun run = run_cli(args);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_TRUE(run.lines.empty());
    }
}

TEST(CheckCommand, AGameFileBeforeAndAfterConfigurer) {
    TempFolder folder;
    // The folder levels matter: the channel list is looked for in "motionplatform", a sibling of
    // "hardwaresettings", so the path needs both a game folder and a settings folder.
    const fs::path file = folder.path() / "My Games/DiRT Rally 2.0/hardwaresettings/hardware_settings_config.xml";
    fs::create_directories(file.parent_path());
    fs::copy_file(fs::path(VELMORANE_SETTINGS_DATA) / "dirt_rally2/hardware_settings_config.xml", file);
    const std::vector<std::string> check = {"check", "DiRT RALLY 2.0", address, "--file", file.u8string()};

    CliRun run = run_cli(check);
    EXPECT_EQ(run.exit_code, 1);
    // An ASSERT, since the indexed reads below would run past the vector if fewer lines came back.
    ASSERT_EQ(run.lines.size(), 4u);
    EXPECT_EQ(run.lines[0], "Fichier " + file.u8string() + " : ok");
    EXPECT_EQ(run.lines[1], "Sortie UDP (udp) : sortie d\u00e9sactiv\u00e9e ; cliquez sur Configurer");
    EXPECT_EQ(run.lines[3], "Liste des canaux " +
                                (file.parent_path().parent_path() / "motionplatform" / "packet_data.xml").u8string() +
                                " : absente ; cliquez sur Configurer");

    // XDG_DATA_HOME sends the copy that "configure" keeps into the test's folder, away from the
    // data of whoever runs the tests.
    const CliRun configured = run_cli({"configure", "DiRT RALLY 2.0", file.u8string(), address}, VELMORANE_CLI,
                                      {"XDG_DATA_HOME=" + (folder.path() / "state").u8string()});
    ASSERT_EQ(configured.exit_code, 0);
    run = run_cli(check);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.lines.size(), 4u);
    // The arguments are those of the first run, so the change from 1 to 0 comes from "configure"
    // alone. The line about the file ended in ok before as well; the others had to change.
    for (const std::string& line : run.lines) EXPECT_TRUE(ends_with_ok(line)) << line;

    // The same file judged for another simulator.
    run = run_cli({"check", "DiRT RALLY 2.0", "192.168.1.30", "--file", file.u8string()});
    EXPECT_EQ(run.exit_code, 1);
    ASSERT_EQ(run.lines.size(), 4u);
    // The line names the address found in the file, not the one asked about: the file still sends
    // to the address configured above, and the check was run for another.
    EXPECT_EQ(run.lines[1], "Sortie UDP (udp) : envoie vers " + address + " ; cliquez sur Configurer");
}

TEST(CheckCommand, NothingFoundOrNothingToCheck) {
    // The tests' home is empty: no file of the game on this PC.
    CliRun run = run_cli({"check", "KartKraft", address});
    // A file that cannot be found counts as a failed check and gives 1, whereas a game with no
    // file to check, further down, gives 0.
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.lines,
              (std::vector<std::string>{
                  "Fichier Game.ini : introuvable ; lancez KartKraft une fois, puis cliquez sur Rechercher"}));
    run = run_cli({"check", "Assetto Corsa Competizione", address});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.lines,
              (std::vector<std::string>{"Rien \u00e0 v\u00e9rifier sur ce PC pour Assetto Corsa Competizione "
                                        ": la synchronisation lit le jeu directement."}));
}

TEST(CheckCommand, CopySimConnectFromAnSdkOrSayThereIsNone) {
    TempFolder program, sdk;
    // The library is expected beside the program that runs, so the test runs a copy of it from a
    // temporary folder. Otherwise --copy-simconnect would write into the build folder.
    const fs::path cli = program.path() / "velmorane-cli";
    fs::copy_file(VELMORANE_CLI, cli);
    const std::string library = (program.path() / "SimConnect" / "SimConnect.dll").u8string();
    const std::vector<std::string> copy = {"check", "Flight Simulator 2020", address, "--copy-simconnect"};

    // Both SDK variables are given without a value, so that an SDK installed on the machine
    // running the tests cannot be found and turn this failure into a success.
    CliRun run = run_cli(copy, cli.u8string(), {"MSFS_SDK=", "MSFS2024_SDK="});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.lines, (std::vector<std::string>{"Aucun SDK de Flight Simulator 2020 install\u00e9 sur ce PC ne "
                                                   "fournit SimConnect.dll."}));
    // A failed copy must leave no file behind, since the next run expects the library to be
    // reported as absent.
    EXPECT_FALSE(fs::exists(library));

    const fs::path in_sdk = sdk.path() / "SimConnect SDK" / "lib" / "SimConnect.dll";
    velmorane::testing::put_file(in_sdk.u8string(), "the SDK's library");
    // Without the option, the check names the SDK's copy and the command.
    run = run_cli({"check", "Flight Simulator 2020", address}, cli.u8string(), {"MSFS_SDK=" + sdk.path().u8string()});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(
        run.lines,
        (std::vector<std::string>{
            "Biblioth\u00e8que SimConnect (" + library + ") : absente ; un SDK en a une copie : " + in_sdk.u8string() +
            " ; copiez-la avec : velmorane-cli check \"Flight Simulator 2020\" " + address + " --copy-simconnect"}));
    run = run_cli(copy, cli.u8string(), {"MSFS_SDK=" + sdk.path().u8string()});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.lines,
              (std::vector<std::string>{"SimConnect.dll copi\u00e9 de " + in_sdk.u8string() + " vers " + library,
                                        "Biblioth\u00e8que SimConnect (" + library + ") : ok"}));
    // The SDK's file is a plain line of text, so this shows that its bytes were copied unchanged.
    // The ok line above is likewise given without the file being a real library.
    EXPECT_EQ(velmorane::testing::bytes_of(library), "the SDK's library");
}

}  // namespace
