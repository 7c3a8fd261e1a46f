// A long synchronisation, for what it keeps: the five bridges' sessions run at once (600 s, or the
// seconds given as the first argument; the second names one game to run alone) while their
// stand-in games quit and return every 10 s (5 s running, 5 s gone). Printed: the process's resident memory and open
// handles (file descriptors on Linux) in the middle of the first running phase, after a minute and in the middle of the
// last, with the highest seen in between; then, per game, the datagrams received and the console
// lines written. Runs on Windows as on Linux.
//
// Every simulator listens on 127.0.0.61. Under Wine a socket bound to a loopback address holds
// the port on every address: run it where no other program uses the games' ports (in a network
// namespace of its own on Linux: unshare -n, then ip link set lo up).
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/system.h"
#include "core/platform/udp.h"
#include "support/fake_host.h"
#include "support/standin_games.h"

namespace {

using namespace velmorane;
using namespace velmorane::sync;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* const simulator_ip = "127.0.0.61";

// A simulator's port: the datagrams that arrive, counted by size (Assetto Corsa Competizione
// and iRacing share theirs).
class Simulator {
public:
    explicit Simulator(std::uint16_t port) : socket_(simulator_ip, port) {}
    ~Simulator() {
        receiving_ = false;
        thread_.join();
    }
    long count(std::size_t size) {
        std::lock_guard<std::mutex> lock(mutex_);
        return counts_[size];
    }

private:
    platform::UdpReceiver socket_;
    std::mutex mutex_;
    std::map<std::size_t, long> counts_;  // by size: what is measured keeps nothing per datagram
    std::atomic<bool> receiving_{true};
    std::thread thread_{[this] {
        while (receiving_)
            if (const auto d = socket_.receive(50ms)) {
                std::lock_guard<std::mutex> lock(mutex_);
                ++counts_[d->bytes.size()];
            }
    }};
};

// One game's session.
struct Run {
    const testing::GameCase& c;
    std::unique_ptr<testing::StandInGame> game = c.make();
    testing::FakeHost host;
    Session session{host, game->bridge()};

    explicit Run(const testing::GameCase& c) : c(c) {}
};

struct Sample {
    double at_s;
    std::size_t resident, handles;
};

void print(const char* what, const Sample& s) {
    std::printf("  %-22s %6.0f s: resident %7.2f MiB, open handles %zu\n", what, s.at_s, double(s.resident) / (1 << 20),
                s.handles);
}

}  // namespace

int main(int argc, char** argv) {
    const auto duration = std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 600);
    const auto period = 10s, running_for = 5s;

    auto games = testing::standin_games(VELMORANE_SIMCONNECT_STANDIN);
    if (argc > 2)
        games.erase(std::remove_if(games.begin(), games.end(),
                                   [&](const testing::GameCase& c) { return c.name != std::string(argv[2]); }),
                    games.end());
    std::map<std::uint16_t, std::unique_ptr<Simulator>> simulators;
    for (const auto& c : games)
        if (!simulators[c.port]) simulators[c.port] = std::make_unique<Simulator>(c.port);
    std::vector<std::unique_ptr<Run>> runs;
    for (const auto& c : games) runs.push_back(std::make_unique<Run>(c));
    for (auto& r : runs) {
        r->game->start();
        r->session.sync_mgr(simulator_ip);
    }

    const auto from = Clock::now();
    const auto sample = [&] {
        return Sample{std::chrono::duration<double>(Clock::now() - from).count(), platform::resident_memory(),
                      platform::open_handles()};
    };
    std::optional<Sample> first, after_a_minute, last;
    Sample highest{0, 0, 0};
    for (auto phase = from; phase + period <= from + duration; phase += period) {
        // Sampled in the middle of each running phase, when every game runs and sends.
        std::this_thread::sleep_until(phase + running_for / 2);
        const Sample s = sample();
        if (!first) first = s;
        if (!after_a_minute && s.at_s >= 60) after_a_minute = s;
        last = s;
        highest.resident = std::max(highest.resident, s.resident);
        highest.handles = std::max(highest.handles, s.handles);
        std::this_thread::sleep_until(phase + running_for);
        for (auto& r : runs) r->game->quit();
        std::this_thread::sleep_until(phase + period);
        for (auto& r : runs) r->game->start();
    }
    for (auto& r : runs) r->session.sync_mgr(simulator_ip);

    std::printf("%.0f s, the games quitting and returning every %lld s\n",
                std::chrono::duration<double>(Clock::now() - from).count(),
                static_cast<long long>(std::chrono::seconds(period).count()));
    if (first) print("first running phase", *first);
    if (after_a_minute) print("after a minute", *after_a_minute);
    if (last) print("last running phase", *last);
    std::printf("  %-22s         resident %7.2f MiB, open handles %zu\n", "highest",
                double(highest.resident) / (1 << 20), highest.handles);
    for (auto& r : runs) {
        const auto lines = r->host.snapshot_lines();
        const auto count_of = [&](const char* text) {
            return long(std::count_if(lines.begin(), lines.end(),
                                      [&](const std::string& l) { return l.find(text) != std::string::npos; }));
        };
        const long datagrams = simulators[r->c.port]->count(r->c.datagram_size);
        std::printf("%s: %ld datagrams; %ld waiting, %ld REUSSIE, %ld REPRISE, %ld INTERROMPUE lines\n", r->c.name,
                    datagrams, count_of("En attente"), count_of("REUSSIE"), count_of("REPRISE"),
                    count_of("INTERROMPUE"));
    }
    std::fflush(stdout);
}
