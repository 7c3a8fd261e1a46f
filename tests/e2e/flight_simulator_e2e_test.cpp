// velmorane-cli sync "Flight Simulator 2020" (and "Flight Simulator 2024") and listen as programs. Each test gives the
// program a program folder of its own (a copy of velmorane-cli, and the stand-in SimConnect library where the program
// expects it, or not), plays the simulator through the stand-in's page, and receives the datagrams on a loopback
// address of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "core/console.h"
#include "core/platform/udp.h"
#include "core/sync/bytes.h"
#include "support/built_paths.h"
#include "support/child_process.h"
#include "support/cli_run.h"
#include "support/flight_simulator_standin.h"
#include "support/program_output.h"
#include "support/sync_test_support.h"
#include "support/temp_folder.h"

namespace velmorane::sync {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::fs_values;
using testing::receive_for;
using testing::StandInFlightSimulator;
using testing::TempFolder;
using testing::wait_for_line;
namespace fs = std::filesystem;

const std::string game = "Flight Simulator 2020";
const std::string waiting = "En attente de Flight Simulator 2020...";
const std::string success = "Synchronisation avec Flight Simulator 2020 REUSSIE!";

// Standard output also carries the diagnostics; the console lines are the others.
std::vector<std::string> console_lines(const ChildProcess& cli) {
    const std::vector<std::string> diagnostics{
        "SYNC FS20", "Waiting For Flight Simulator 2020...", "stop sync fs20", "Flight Simulator 2020 has closed",
        "SYNC FS24", "Waiting For Flight Simulator 2024...", "stop sync fs24", "Flight Simulator 2024 has closed"};
    std::vector<std::string> out;
    for (auto& line : cli.out_lines())
        if (std::find(diagnostics.begin(), diagnostics.end(), line) == diagnostics.end() &&
            line.rfind("load library ", 0) != 0)
            out.push_back(line);
    return out;
}

std::vector<std::string> session_lines(std::vector<std::string> lines, const std::string& name = game) {
    std::vector<std::string> out{
        "Pour " + name + ", appuyez sur le bouton \"Synchroniser\".",
        "Le Configurateur Velmorane doit rester en synchronisation tout au long de votre session",
        "pour que votre simulateur Velmorane fonctionne.",
        "Bon vol :)",
        spacer,
        "Synchronisation en cours..."};
    out.insert(out.end(), lines.begin(), lines.end());
    out.insert(out.end(), {"Synchronisation STOPPEE!", spacer});
    return out;
}

// A program folder: velmorane-cli, and the SimConnect library when `with_library`.
class ProgramFolder {
public:
    explicit ProgramFolder(bool with_library) {
        fs::copy_file(VELMORANE_CLI, cli());
        if (with_library) StandInFlightSimulator::place_library(folder_.path(), VELMORANE_SIMCONNECT_STANDIN);
    }
    std::string cli() const { return folder_ / "velmorane-cli"; }
    std::string lib() const { return folder_ / "SimConnect/SimConnect.dll"; }
    const fs::path& path() const { return folder_.path(); }

private:
    TempFolder folder_;
};

// Only the program folder counts: a library under the current folder, where an older layout kept
// it, is never loaded, and the lines name the program folder's path.
TEST(FlightSimulatorCommand, LibraryMissingFromTheProgramFolderEvenWithOneInTheCurrentFolder) {
    StandInFlightSimulator simulator;
    simulator.start();
    ProgramFolder program(false);
    TempFolder current;
    StandInFlightSimulator::place_library(current.path(), VELMORANE_SIMCONNECT_STANDIN);
    ChildProcess cli({program.cli(), "sync", game, "127.0.0.71"}, {simulator.environment()}, current.path());

    ASSERT_TRUE(wait_for_line(cli, program.lib(), 2));
    cli.signal(SIGINT);
    ASSERT_EQ(cli.wait(5s), 0);

    const std::vector<std::string> missing{"Le fichier 'SimConnect.dll' n'a pas pu \u00eatre trouv\u00e9.",
                                           "Veuillez v\u00e9rifier qu'il se trouve bien \u00e0 cet emplacement :",
                                           program.lib(), "Puis relancez le Configurateur Velmorane", spacer};
    std::vector<std::string> expected{waiting};
    for (int i = 0; i < 2; ++i) expected.insert(expected.end(), missing.begin(), missing.end());
    EXPECT_EQ(console_lines(cli), session_lines(expected));
    EXPECT_EQ(cli.err_lines(), (std::vector<std::string>{"lamp: yellow", "lamp: red"}));
    EXPECT_EQ(simulator.open_calls(), 0u);
}

TEST(FlightSimulatorCommand, SimulatorStartedLaterThenClosedAndBack) {
    StandInFlightSimulator simulator;
    simulator.set_all({0.1, -0.25, 1.5, -32.174, 3e-3});
    ProgramFolder program(true);
    platform::UdpReceiver receiver("127.0.0.72", 49000);
    ChildProcess cli({program.cli(), "sync", game, "127.0.0.72"}, {simulator.environment()});

    ASSERT_TRUE(wait_for_line(cli, waiting));
    ASSERT_TRUE(testing::wait_until([&] { return simulator.open_calls() == 1; }));
    simulator.start();
    ASSERT_TRUE(wait_for_line(cli, success));
    receive_for(receiver, 100ms);  // the first ones may carry the zeros the values start from
    const auto datagrams = receive_for(receiver, 1s);

    simulator.close();
    ASSERT_TRUE(wait_for_line(cli, waiting, 2));
    simulator.set_all({1, 2, 3, 4, 5});
    simulator.start();
    ASSERT_TRUE(wait_for_line(cli, success, 2));
    std::this_thread::sleep_for(100ms);
    const auto after_return = receive_for(receiver, 200ms);
    cli.signal(SIGTERM);
    ASSERT_EQ(cli.wait(5s), 0);

    // About 100 a second, each of 20 bytes; pitch and bank sent in radians, unconverted.
    EXPECT_GT(datagrams.size(), 50u);
    EXPECT_LT(datagrams.size(), 130u);
    for (const auto& d : datagrams) {
        ASSERT_EQ(d.size(), 20u);
        EXPECT_EQ(fs_values(d), (std::array<float, 5>{0.1f, -0.25f, 1.5f, -32.174f, 3e-3f}));
    }
    ASSERT_FALSE(after_return.empty());
    EXPECT_EQ(fs_values(after_return.back()), (std::array<float, 5>{1, 2, 3, 4, 5}));
    EXPECT_EQ(console_lines(cli), session_lines({waiting, success, waiting, success}));
    EXPECT_EQ(cli.err_lines(),
              (std::vector<std::string>{"lamp: yellow", "lamp: green", "lamp: yellow", "lamp: green", "lamp: red"}));
    EXPECT_EQ(simulator.closed(), simulator.opened());
    EXPECT_EQ(simulator.opened(), 2u);
    EXPECT_EQ(simulator.wrong_arguments(), 0u);
}

// Flight Simulator 2024: the same library in the program folder, the lines naming also where an
// installed SDK keeps it (the 2024 SDK, under MSFS2024_SDK here) and the command that copies it;
// once that command has run, synchronised.
TEST(FlightSimulatorCommand, Fs2024NamesItsSdkThenSynchronisesOnceTheLibraryIsCopied) {
    const std::string game_2024 = "Flight Simulator 2024";
    StandInFlightSimulator simulator;
    simulator.set_all({1, 2, 3, 4, 5});
    simulator.start();
    ProgramFolder program(false);
    TempFolder sdk;
    const fs::path sdk_path = sdk.path() / "SimConnect SDK" / "lib" / "SimConnect.dll";
    fs::create_directories(sdk_path.parent_path());
    fs::copy_file(VELMORANE_SIMCONNECT_STANDIN, sdk_path);
    const std::string sdk_library = sdk_path.u8string();
    platform::UdpReceiver receiver("127.0.0.74", 49000);
    ChildProcess cli({program.cli(), "sync", game_2024, "127.0.0.74"},
                     {simulator.environment(), {"MSFS2024_SDK", sdk.path().u8string()}, {"MSFS_SDK", ""}});
    const std::string copy_command = "velmorane-cli check \"" + game_2024 + "\" 127.0.0.74 --copy-simconnect";
    ASSERT_TRUE(wait_for_line(cli, copy_command));
    // The user runs it: the SDK's library goes to the program folder, and the check says so.
    const auto copied = testing::run_cli({"check", game_2024, "127.0.0.74", "--copy-simconnect"}, program.cli(),
                                         {"MSFS2024_SDK=" + sdk.path().u8string()});
    EXPECT_EQ(copied.exit_code, 0);
    EXPECT_EQ(copied.lines,
              (std::vector<std::string>{"SimConnect.dll copi\u00e9 de " + sdk_library + " vers " + program.lib(),
                                        "Biblioth\u00e8que SimConnect (" + program.lib() + ") : ok"}));
    const std::string success_2024 = "Synchronisation avec Flight Simulator 2024 REUSSIE!";
    ASSERT_TRUE(wait_for_line(cli, success_2024));
    std::this_thread::sleep_for(100ms);
    const auto datagrams = receive_for(receiver, 300ms);
    cli.signal(SIGTERM);
    ASSERT_EQ(cli.wait(5s), 0);

    ASSERT_FALSE(datagrams.empty());
    EXPECT_EQ(fs_values(datagrams.back()), (std::array<float, 5>{1, 2, 3, 4, 5}));
    const auto lines = console_lines(cli);
    const std::vector<std::string> missing{"Le fichier 'SimConnect.dll' n'a pas pu \u00eatre trouv\u00e9.",
                                           "Veuillez v\u00e9rifier qu'il se trouve bien \u00e0 cet emplacement :",
                                           program.lib(),
                                           "Un SDK de Flight Simulator install\u00e9 sur ce PC le fournit ici :",
                                           sdk_library,
                                           "Pour l'y copier (en administrateur si le dossier du programme l'exige) :",
                                           copy_command,
                                           "Puis relancez le Configurateur Velmorane",
                                           spacer};
    // Once a second until the library is in place: once or twice.
    const auto reports = std::count(lines.begin(), lines.end(), missing.front());
    ASSERT_GE(reports, 1);
    std::vector<std::string> expected{"En attente de Flight Simulator 2024..."};
    for (long i = 0; i < reports; ++i) expected.insert(expected.end(), missing.begin(), missing.end());
    expected.push_back(success_2024);
    EXPECT_EQ(lines, session_lines(expected, game_2024));
    EXPECT_EQ(simulator.wrong_arguments(), 0u);
}

TEST(FlightSimulatorListen, DecodesPitchBankAndTheThreeAccelerations) {
    StandInFlightSimulator simulator;
    simulator.set_all({0.1, -0.25, 1.5, -32.174, 0.003});
    simulator.start();
    ProgramFolder program(true);
    ChildProcess listener({VELMORANE_CLI, "listen", "--bind", "127.0.0.73", "--port", "49000", "--seconds", "4"});
    std::this_thread::sleep_for(300ms);
    ChildProcess cli({program.cli(), "sync", game, "127.0.0.73", "--seconds", "3"}, {simulator.environment()});
    ASSERT_EQ(cli.wait(6s), 0);
    ASSERT_EQ(listener.wait(6s), 0);

    const auto lines = listener.out_lines();
    const auto decoded = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("49000: ", 0) == 0 && l.find(", 20 bytes x") != std::string::npos;
    });
    ASSERT_NE(decoded, lines.end()) << ::testing::PrintToString(lines);
    EXPECT_NE(decoded->find(" | Flight Simulator 2020, Flight Simulator 2024: PLANE_PITCH_DEGREES=0.1 "
                            "PLANE_BANK_DEGREES=-0.25 "
                            "ACCELERATION_BODY_X=1.5 ACCELERATION_BODY_Y=-32.174 ACCELERATION_BODY_Z=0.003"),
              std::string::npos)
        << *decoded;
}

}  // namespace
}  // namespace velmorane::sync
