// The stand-in rFactor 2 run as a program, under the game's file name "rFactor2.exe": a process
// named like the game, which publishes the plug-in's buffers under their own names unless told
// there is no plug-in. It writes them once, then runs until it is ended.
//
//   rFactor2.exe [--no-plugin] [--version TEXT] [--32-bit] [--phase N] [--player N] [--yaw RADIANS]
//                [--speed X]
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "support/rf2_stand_in.h"

int main(int argc, char** argv) {
    bool plugin = true, is_64bit = true;
    std::string version = "3.7.15.1";
    int phase = 5, player = 0;
    double yaw = 0, speed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (option == "--no-plugin") {
            plugin = false;
        } else if (option == "--32-bit") {
            is_64bit = false;
        } else if (option == "--version") {
            version = value, ++i;
        } else if (option == "--phase") {
            phase = std::atoi(value), ++i;
        } else if (option == "--player") {
            player = std::atoi(value), ++i;
        } else if (option == "--yaw") {
            yaw = std::atof(value), ++i;
        } else if (option == "--speed") {
            speed = std::atof(value), ++i;
        } else {
            std::cerr << "rFactor2.exe: unknown option " << option << std::endl;
            return 2;
        }
    }
    std::unique_ptr<velmorane::testing::Rf2StandIn> game;
    if (plugin) {
        game = std::make_unique<velmorane::testing::Rf2StandIn>();
        game->set_game_phase(static_cast<std::uint8_t>(phase));
        game->set_player(static_cast<std::size_t>(player));
        velmorane::sync::Rf2VehicleTelemetry car;
        car.mLocalVel = {0, 0, -speed};
        car.mLocalAccel = {0.5, -9.81, 1.25};
        car.mOri = velmorane::testing::turned_by(yaw);
        game->set_car(static_cast<std::size_t>(player), car);
        // Last, as the plug-in does once its buffers are ready.
        game->set_version(version, is_64bit);
    }
    std::cout << "ready" << std::endl;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
