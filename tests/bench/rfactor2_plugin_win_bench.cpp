// The time our rFactor 2 plug-in takes in the game's calls: UpdateTelemetry, which the game makes
// for every car at every step of its physics (a hundred times a second per car), and
// UpdateScoring (five times a second). The plug-in built for the program folder, loaded and
// called as the game does (support/rf2_plugin_host.h), a session of 20 cars. A plain program of
// the Windows build, run under Wine.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/system.h"
#include "support/rf2_plugin_host.h"

namespace {

using namespace std::chrono;

constexpr int cars = 20;
constexpr int frames = 20000;

struct Figures {
    double median, p99;  // nanoseconds per call
};

Figures figures_of(std::vector<double>& per_call) {
    std::sort(per_call.begin(), per_call.end());
    return {per_call[per_call.size() / 2], per_call[per_call.size() * 99 / 100]};
}

}  // namespace

int main() {
    const std::wstring path =
        (std::filesystem::u8path(velmorane::platform::program_folder()) / VELMORANE_RF2_PLUGIN).wstring();
    Rf2Plugin plugin;
    if (!rf2_load(&plugin, path.c_str())) {
        std::fprintf(stderr, "cannot load the plug-in %ls\n", path.c_str());
        return 1;
    }
    void* object = plugin.CreatePluginObject();
    rf2_call_long(object, RF2_STARTUP, 1125000);
    rf2_call(object, RF2_START_SESSION);
    rf2_call(object, RF2_ENTER_REALTIME);

    std::vector<unsigned char> vehicles(cars * RF2_VEHICLE_SCORING_SIZE, 1);
    unsigned char scoring[RF2_SCORING_INFO_SIZE] = {};
    const std::int32_t count = cars;
    std::memcpy(scoring + RF2_SCORING_NUM_VEHICLES, &count, 4);
    const unsigned char* array = vehicles.data();
    std::memcpy(scoring + RF2_SCORING_VEHICLE, &array, sizeof array);
    std::vector<std::vector<unsigned char>> telemetry(cars, std::vector<unsigned char>(RF2_TELEM_INFO_SIZE, 2));
    for (std::int32_t i = 0; i < cars; ++i) std::memcpy(telemetry[i].data() + RF2_TELEM_ID, &i, 4);

    std::vector<double> telemetry_calls, scoring_calls;
    telemetry_calls.reserve(frames);
    for (int frame = 0; frame < frames; ++frame) {
        const double time = frame * 0.01;
        if (frame % 20 == 0) {
            const auto start = steady_clock::now();
            rf2_hand(object, RF2_UPDATE_SCORING, scoring);
            scoring_calls.push_back(duration<double, std::nano>(steady_clock::now() - start).count());
        }
        for (auto& car : telemetry) std::memcpy(car.data() + RF2_TELEM_ELAPSED_TIME, &time, 8);
        // A frame's calls timed together: a single call is near the clock's resolution.
        const auto start = steady_clock::now();
        for (const auto& car : telemetry) rf2_hand(object, RF2_UPDATE_TELEMETRY, car.data());
        telemetry_calls.push_back(duration<double, std::nano>(steady_clock::now() - start).count() / cars);
    }
    rf2_call(object, RF2_SHUTDOWN);
    plugin.DestroyPluginObject(object);

    const Figures t = figures_of(telemetry_calls);
    const Figures s = figures_of(scoring_calls);
    std::printf("%d cars, %d frames\n", cars, frames);
    std::printf("UpdateTelemetry  median %7.0f ns  p99 %7.0f ns per call\n", t.median, t.p99);
    std::printf("UpdateScoring    median %7.0f ns  p99 %7.0f ns per call\n", s.median, s.p99);
    // At 100 steps a second, the share of one core the plug-in takes for its telemetry.
    std::printf("telemetry of %d cars at 100 Hz: %.3f %% of one core\n", cars, t.median * cars * 100 / 1e9 * 100);
    return 0;
}
