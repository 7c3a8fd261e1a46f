// How long 5 ms and 9 ms pauses really last, and what they cost: the pace of every telemetry
// sender. Targets: median within 0.3 ms of the pause asked, processor time below 2% of one core.
// A plain program (no Google Benchmark), so that it also runs in the Windows build under Wine.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/platform/pacing.h"
#include "core/platform/system.h"

namespace {

using namespace std::chrono;
using velmorane::platform::process_cpu_time;

constexpr int pauses = 1000;

double milliseconds_of(steady_clock::duration d) { return duration<double, std::milli>(d).count(); }

void measure(const char* name, microseconds asked, const std::function<void(microseconds)>& pause) {
    std::vector<steady_clock::duration> periods;
    periods.reserve(pauses);
    const auto cpu_before = process_cpu_time();
    const auto start = steady_clock::now();
    auto last = start;
    for (int i = 0; i < pauses; ++i) {
        pause(asked);
        const auto now = steady_clock::now();
        periods.push_back(now - last);
        last = now;
    }
    const double cpu_share =
        duration<double>(process_cpu_time() - cpu_before).count() / duration<double>(last - start).count() * 100.0;
    std::sort(periods.begin(), periods.end());
    const double median = milliseconds_of(periods[periods.size() / 2]);
    const double p99 = milliseconds_of(periods[periods.size() * 99 / 100]);
    const double asked_ms = asked.count() / 1000.0;
    const bool met = median - asked_ms <= 0.3 && median >= asked_ms - 0.3 && cpu_share < 2.0;
    std::printf("%-20s %6.3f ms  median %6.3f ms  p99 %6.3f ms  max %6.3f ms  CPU %5.2f %% of one core  %s\n", name,
                asked_ms, median, p99, milliseconds_of(periods.back()), cpu_share,
                met ? "target met" : "TARGET MISSED");
    std::fflush(stdout);
}

}  // namespace

int main() {
    std::printf("%d pauses each\n", pauses);
    velmorane::platform::StopSignal signal;
    for (const auto asked : {microseconds(5000), microseconds(9000)}) {
        measure("precise_sleep", asked, velmorane::platform::precise_sleep);
        measure("StopSignal::wait_for", asked, [&](microseconds d) { signal.wait_for(d); });
    }
    return 0;
}
