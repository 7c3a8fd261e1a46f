// A stand-in iRacing for the end-to-end tests: publishes the game's telemetry map under its real
// name, connected, and writes a sample 60 times a second, "VelocityX" counting them, until told
// otherwise:
//   SIGUSR1: the game is not connected any more (the map stays); SIGUSR2: connected again;
//   SIGTERM or SIGINT: the game quits, and its map goes with it.
// Writes "publishing" once the map is there.
#include <signal.h>

#include <ctime>
#include <iostream>

#include "support/iracing_standin.h"

int main() {
    using velmorane::testing::StandInIRacing;
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGUSR1, SIGUSR2, SIGTERM, SIGINT}) sigaddset(&signals, s);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    StandInIRacing game("Local\\IRSDKMemMapFileName");
    for (const auto& [name, value] : velmorane::testing::standin_values()) game.set(name, value);
    for (std::size_t i = 0; i < 6; ++i) game.set("RollRate_ST", -0.5 + 0.125 * double(i), i);
    std::cout << "publishing" << std::endl;

    for (std::int32_t n = 1;; ++n) {
        game.set("VelocityX", n);
        game.set("SessionTick", n);
        game.tick();
        const timespec tick{0, 16666667};
        const int received = sigtimedwait(&signals, nullptr, &tick);
        if (received == SIGUSR1) game.set_connected(false);
        if (received == SIGUSR2) game.set_connected(true);
        if (received == SIGTERM || received == SIGINT) break;
    }
    game.leave();
    return 0;
}
