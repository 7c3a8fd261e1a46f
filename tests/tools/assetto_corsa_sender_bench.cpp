// Assetto Corsa's sender against Competizione's session in the same run: velmorane_exp_sender.exe
// and `velmorane-cli.exe sync "Assetto Corsa Competizione"` side by side, reading the same
// physics page, published by this program under its real name and rewritten every 3 ms, and
// sending to the same stand-in simulator on loopback (told apart by their source ports). Printed
// for each: processor time while the game publishes nothing, then datagrams per second and
// processor time while it does.
//
//   assetto_corsa_sender_bench [SECONDS]   (default 10; run under Wine from the build folder)
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/system.h"
#include "core/platform/udp.h"
#include "core/sync/bytes.h"
#include "support/page_updater.h"
#include "support/program_output.h"
#include "support/program_process.h"
#include "support/published_page.h"

namespace {

using namespace std::chrono_literals;
using velmorane::testing::ProgramProcess;
using Clock = std::chrono::steady_clock;

std::string from_here(const std::string& relative) {
    return (std::filesystem::u8path(velmorane::platform::program_folder()) / std::filesystem::u8path(relative))
        .lexically_normal()
        .u8string();
}

// The processor time (user and kernel) of process `id` so far, in seconds.
double cpu_seconds(std::uint32_t id) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!process) return 0;
    FILETIME created, exited, kernel, user;
    double seconds = 0;
    if (GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        auto value = [](const FILETIME& t) { return (ULARGE_INTEGER{{t.dwLowDateTime, t.dwHighDateTime}}).QuadPart; };
        seconds = double(value(kernel) + value(user)) / 1e7;
    }
    CloseHandle(process);
    return seconds;
}

struct Measured {
    const char* name;
    std::uint32_t id;
    double cpu_before = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const std::string address = "127.0.0.91";
    const std::vector<std::string> bridge_command{from_here(VELMORANE_CLI_FROM_TESTS), "sync",
                                                  "Assetto Corsa Competizione", address};
    velmorane::platform::UdpReceiver simulator(address, 9996);
    ProgramProcess game({from_here(VELMORANE_GAME_STAND_IN)});
    ProgramProcess sender({from_here(VELMORANE_EXP_SENDER), address, std::to_string(game.id())});
    std::optional<ProgramProcess> bridge(std::in_place, bridge_command);
    if (!velmorane::testing::wait_for_error_line(sender, "lamp: yellow", 20s) ||
        !velmorane::testing::wait_for_error_line(*bridge, "lamp: yellow", 20s)) {
        std::fprintf(stderr, "the programs did not start waiting for the game\n");
        return 1;
    }

    std::printf("Waiting for the game, %d s:\n", seconds);
    Measured waiting[] = {{"velmorane_exp_sender.exe", sender.id()},
                          {"velmorane-cli.exe sync (Competizione)", bridge->id()}};
    for (auto& m : waiting) m.cpu_before = cpu_seconds(m.id);
    Sleep(seconds * 1000);
    for (auto& m : waiting)
        std::printf("  %-40s CPU %.2f %% of a core\n", m.name, 100 * (cpu_seconds(m.id) - m.cpu_before) / seconds);

    // The sender alone first, which tells its source port; then the bridge again beside it.
    bridge->request_end();
    bridge->wait(10s);
    velmorane::testing::PublishedPage page("Local\\acpmf_physics", 800);
    velmorane::testing::PageUpdater updater;
    updater.run([&](std::int32_t n) {
        velmorane::sync::put_f32(page.at(212), 0.001f * float(n % 1000));  // pitch
        velmorane::sync::put_i32(page.at(0), n);
    });
    std::optional<velmorane::platform::ReceivedDatagram> first;
    for (const auto give_up = Clock::now() + 10s; !first && Clock::now() < give_up;) first = simulator.receive(100ms);
    if (!first) {
        std::fprintf(stderr, "the sender sent nothing\n");
        return 1;
    }
    const std::uint16_t sender_port = first->sender_port;
    bridge.emplace(bridge_command);
    if (!velmorane::testing::wait_for_error_line(*bridge, "lamp: green", 20s)) {
        std::fprintf(stderr, "the bridge did not start sending\n");
        return 1;
    }

    std::map<std::uint16_t, long> counts;
    for (const auto warm_up = Clock::now() + 1s; Clock::now() < warm_up;) simulator.receive(20ms);
    Measured sending[] = {{"velmorane_exp_sender.exe", sender.id()},
                          {"velmorane-cli.exe sync (Competizione)", bridge->id()}};
    for (auto& m : sending) m.cpu_before = cpu_seconds(m.id);
    const auto start = Clock::now();
    for (const auto end = start + std::chrono::seconds(seconds); Clock::now() < end;)
        if (auto d = simulator.receive(20ms)) ++counts[d->sender_port];
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    updater.stop();

    std::printf("Sending, %d s (the page rewritten every 3 ms):\n", seconds);
    long bridge_count = 0;
    for (const auto& [port, count] : counts)
        if (port != sender_port) bridge_count += count;
    const long counted[] = {counts[sender_port], bridge_count};
    for (int i = 0; i < 2; ++i) {
        const double cpu = cpu_seconds(sending[i].id) - sending[i].cpu_before;
        std::printf("  %-40s %6.1f datagrams/s, CPU %.2f %% of a core, %.1f us per datagram\n", sending[i].name,
                    counted[i] / elapsed, 100 * cpu / elapsed, counted[i] ? 1e6 * cpu / counted[i] : 0.0);
    }
    return 0;
}
