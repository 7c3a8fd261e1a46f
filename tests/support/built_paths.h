#pragma once
// Where the suites that run programs find them in this build (Linux): defined in a small file
// the build generates (tests/CMakeLists.txt), so that the tests' own sources name no folder of
// the build and the compiler cache serves them in every clone. The build gives the suites these
// as VELMORANE_CLI, VELMORANE_PROGRAM_DIR and the like.

namespace velmorane::testing::built {

extern const char* const cli;                 // velmorane-cli
extern const char* const window;              // Configurateur_Velmorane; empty without the window
extern const char* const program_dir;         // the program folder: the programs, img/, Datas/
extern const char* const settings_data;       // tests/data/settings of the source tree
extern const char* const iracing_standin;     // the stand-in iRacing
extern const char* const rf2_game;            // the stand-in rFactor 2, "rFactor2.exe"
extern const char* const shared_port;         // the library that shares the simulator's port
extern const char* const simconnect_standin;  // the stand-in SimConnect library

}  // namespace velmorane::testing::built
