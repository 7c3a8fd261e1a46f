// The cost of one cycle's work of each bridge: building a datagram from a sample, and one read of
// the game's page (or map) held open.
#include <benchmark/benchmark.h>

#include "core/games/acc/acc.h"
#include "core/games/iracing/iracing.h"
#include "core/games/raceroom/raceroom.h"
#include "core/platform/shared_memory.h"
#include "core/sync/bytes.h"
#include "support/iracing_standin.h"

namespace {

using namespace velmorane;
using namespace velmorane::sync;

void BM_BuildAccDatagram(benchmark::State& state) {
    AccPage page{};
    put_i32(page.data(), 1);
    AccDatagram out;
    for (auto _ : state) {
        build_acc_datagram(page, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_BuildAccDatagram);

void BM_BuildR3eDatagram(benchmark::State& state) {
    R3eSample page{};
    put_i32(page.data(), 3);
    put_i32(page.data() + 4, 5);
    const R3eLayout& layout = *r3e_layout(page);
    R3eDatagram out;
    for (auto _ : state) {
        build_r3e_datagram(page, layout, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_BuildR3eDatagram);

// One cycle's read, the page held open.
template <class B>
void BM_BridgeRead(benchmark::State& state, std::size_t page_size) {
    const std::string name = "Local\\velmorane_bench_read";
    platform::SharedMemory::remove(name);
    auto page = platform::SharedMemory::open(name, page_size, platform::SharedMemory::Access::read_write);
    put_i32(page.data(), 2);
    put_i32(page.data() + 4, 14);
    B bridge(name);
    for (auto _ : state) benchmark::DoNotOptimize(bridge.read());
    platform::SharedMemory::remove(name);
}
void BM_AccRead(benchmark::State& state) { BM_BridgeRead<AccBridge>(state, acc_page_size); }
void BM_R3eRead(benchmark::State& state) { BM_BridgeRead<R3eBridge>(state, r3e_page_size); }
BENCHMARK(BM_AccRead);
BENCHMARK(BM_R3eRead);

// iRacing: one cycle's read of the 17 variables, attached; and the attachment, made once a
// second, to a map that declares as many variables as the game's (about 300).
void BM_IrRead(benchmark::State& state) {
    testing::StandInIRacing game("Local\\velmorane_bench_read_ir");
    IrBridge bridge(game.name);
    bridge.client().attach();
    for (auto _ : state) benchmark::DoNotOptimize(bridge.read());
}
BENCHMARK(BM_IrRead);

void BM_IrAttach(benchmark::State& state) {
    auto vars = testing::iracing_vars();
    for (int i = 0; i < 280; ++i) vars.push_back({"Other" + std::to_string(i)});
    testing::StandInIRacing game("Local\\velmorane_bench_attach_ir", vars);
    irsdk::TelemetryMapClient client(game.name, ir_reads());
    for (auto _ : state) benchmark::DoNotOptimize(client.attach());
}
BENCHMARK(BM_IrAttach);

}  // namespace

BENCHMARK_MAIN();
