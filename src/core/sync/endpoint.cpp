#include "endpoint.h"

namespace velmorane::sync {

const std::vector<SimulatorPort>& simulator_ports() {
    static const std::vector<SimulatorPort> ports{
        {9996, "Assetto Corsa Competizione, iRacing"},
        {17035, "RaceRoom Racing Experience"},
        {49000, "Flight Simulator 2020, X-Plane 11, X-Plane 12"},
        {12617, "rFactor2"},
        {20777, "DiRT 4, DiRT RALLY 2.0, F1 2018, F1 2019"},
        {5899, "KartKraft"},
    };
    return ports;
}

}  // namespace velmorane::sync
