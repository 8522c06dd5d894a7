// Guest timing: a timed RAM word load on the fast path and an instruction fetch that hits the cache.
#include <benchmark/benchmark.h>

#include <cstring>

#include "idle_machine.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/load_timing.h"
#include "runtime/clock/timers.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/dma/dma.h"
#include "runtime/memory/icache.h"

namespace {

constexpr int kBatch = 256;  // operations per iteration

void report(benchmark::State& state, const char* name) {
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters[name] =
        benchmark::Counter(kBatch, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The idle machine with its devices serviced up to the current cycle.
void install_idle_machine_serviced() {
    install_idle_machine();
    psx_devices_service_to_now();
}

CPUState idle_cpu() {
    CPUState cpu;
    std::memset(&cpu, 0, sizeof cpu);
    cpu.ld_which = 32;
    return cpu;
}

// Word loads from RAM with the load delay on: base cycle, window bookkeeping, batched charge and
// the read. Service passes fall due as the charges add up and are included.
void BM_TimedRamWordLoadFastPath(benchmark::State& state) {
    install_idle_machine_serviced();
    CPUState cpu = idle_cpu();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int i = 0; i < kBatch; ++i) sum += psx_cyc_load_word(&cpu, 0x80010000u + 4u * i, 2 + (i & 7), 1u << 29);
        benchmark::DoNotOptimize(sum);
    }
    report(state, "ns_per_load");
}
BENCHMARK(BM_TimedRamWordLoadFastPath);

// Instruction fetches of 1 KiB of code already in the cache: every fetch hits.
void BM_IcacheFetchHit(benchmark::State& state) {
    install_idle_machine_serviced();
    psx_icache_reset();
    CPUState cpu = idle_cpu();
    for (int i = 0; i < kBatch; ++i) psx_icache_fetch(&cpu, 0x80010000u + 4u * i);
    const uint64_t before = psx_get_cycle_count();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) psx_icache_fetch(&cpu, 0x80010000u + 4u * i);
        benchmark::ClobberMemory();
    }
    if (psx_get_cycle_count() != before) state.SkipWithError("a fetch missed the cache");
    report(state, "ns_per_fetch");
}
BENCHMARK(BM_IcacheFetchHit);

}  // namespace
