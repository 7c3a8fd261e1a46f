// How soon each bridge sends again once the network is back. In a network namespace of the
// benchmark's own (it needs the administrator's rights), a session sends to its stand-in game's
// simulator on loopback; the route to the simulator is taken away for 2 s, as a Wi-Fi
// reconnection does, then given back. Printed per bridge: the time from the route's return to the
// first datagram that arrives, over outages that end at different points of the retry pace, and
// the console lines each outage wrote.
#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/platform/udp.h"
#include "support/fake_host.h"
#include "support/network_namespace.h"
#include "support/standin_games.h"

namespace {

using namespace velmorane;
using namespace velmorane::sync;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int outages = 8;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void measure(const testing::GameCase& c, const char* address) {
    const auto game = c.make();
    game->start();
    platform::UdpReceiver simulator(address, c.port);
    testing::FakeHost host;
    Session session(host, game->bridge());
    session.sync_mgr(address);
    if (!simulator.receive(10s)) {
        std::printf("%s: no datagram\n", c.name);
        session.sync_mgr(address);
        return;
    }
    std::vector<double> back_ms;
    for (int i = 0; i < outages; ++i) {
        std::this_thread::sleep_for(300ms);
        testing::remove_loopback_route();
        // The outages end at points spread over the slowest retry pace (1 s).
        std::this_thread::sleep_for(2s + i * 1000ms / outages);
        while (simulator.receive(1ms)) {
        }
        testing::restore_loopback_route();
        const auto restored = Clock::now();
        if (!simulator.receive(5s)) {
            std::printf("%s: nothing within 5 s of the route's return\n", c.name);
            break;
        }
        back_ms.push_back(ms(Clock::now() - restored));
    }
    std::this_thread::sleep_for(300ms);  // the last resumed line written
    session.sync_mgr(address);

    const auto lines = host.snapshot_lines();
    const auto count_of = [&](const std::string& stem) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(stem, 0) == 0; });
    };
    std::sort(back_ms.begin(), back_ms.end());
    std::printf("%s\n", c.name);
    if (!back_ms.empty())
        std::printf(
            "  first datagram after the route's return: median %.0f ms, min %.0f ms, max %.0f ms"
            " (%zu outages)\n",
            back_ms[back_ms.size() / 2], back_ms.front(), back_ms.back(), back_ms.size());
    std::printf("  console: %ld refusal lines, %ld resumed lines, %ld interruptions\n", long(count_of("Envoi vers ")),
                long(count_of("Synchronisation avec ") - 1), long(count_of("Synchronisation INTERROMPUE!")));
    std::fflush(stdout);
}

}  // namespace

int main() {
    const auto unavailable = testing::in_network_namespace([] {
        for (const auto& c : testing::standin_games(VELMORANE_SIMCONNECT_STANDIN)) measure(c, "127.0.0.52");
    });
    if (unavailable) {
        std::printf("Not measured: %s\n", unavailable->c_str());
        return 1;
    }
}
