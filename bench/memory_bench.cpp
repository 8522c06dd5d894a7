// Memory bus accessors: cost of one guest access through the exported functions.
#include <benchmark/benchmark.h>

#include "bench/timed_pass.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/timers.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/dma/dma.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/mmio.h"

namespace {

constexpr int kBatch = 256;  // accesses per iteration

// Reports time per access as "ns_per_access" beside the items processed.
void report(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["ns_per_access"] =
        benchmark::Counter(kBatch, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void read_loop(benchmark::State& state, uint32_t base) {
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int i = 0; i < kBatch; ++i) sum += psx_read_word(base + 4u * i);
        benchmark::DoNotOptimize(sum);
    }
    report(state);
}

void write_loop(benchmark::State& state, uint32_t base) {
    uint32_t value = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) psx_write_word(base + 4u * i, value + i);
        ++value;
        benchmark::ClobberMemory();
    }
    report(state);
}

void BM_MemoryRamReadWord(benchmark::State& state) { read_loop(state, 0x80010000); }
void BM_MemoryRamWriteWord(benchmark::State& state) { write_loop(state, 0x80010000); }
void BM_MemoryScratchpadReadWord(benchmark::State& state) { read_loop(state, 0x1F800000); }
void BM_MemoryScratchpadWriteWord(benchmark::State& state) { write_loop(state, 0x1F800000); }
// KSEG1 mirrors of RAM in 2 MiB mode: 0xA0200100 folds onto 0x100 in the kernel area, whose
// stores take the full path (dirty page, kernel bless, low-RAM shadow); 0xA0210100 onto 0x10100.
void BM_MemoryMirrorReadWord(benchmark::State& state) { read_loop(state, 0xA0200100); }
void BM_MemoryMirrorWriteWord(benchmark::State& state) { write_loop(state, 0xA0210100); }
void BM_MemoryKernelAreaWriteWord(benchmark::State& state) { write_loop(state, 0xA0200100); }

}  // namespace

BENCHMARK(BM_MemoryRamReadWord);
BENCHMARK(BM_MemoryRamWriteWord);
BENCHMARK(BM_MemoryScratchpadReadWord);
BENCHMARK(BM_MemoryScratchpadWriteWord);
BENCHMARK(BM_MemoryMirrorReadWord);
BENCHMARK(BM_MemoryMirrorWriteWord);
BENCHMARK(BM_MemoryKernelAreaWriteWord);

namespace {

constexpr int kRegisterLoads = 1000;

// A guest loop that charges 4 cycles and loads a register, with no device event near: I_MASK
// (arg 0) and memory control (arg 1) depend on no device, a root counter (arg 2) on the timers.
void BM_MmioLoadBetweenDeviceEvents(benchmark::State& state) {
    static const uint32_t kPorts[] = {0x1F801074u, 0x1F801000u, 0x1F801100u};
    const uint32_t port = kPorts[state.range(0)];
    psx_cycles_reset_for_boot();
    timers_init();
    interrupts_init();
    dma_init();
    psx_advance_cycles(1);
    uint32_t sum = 0;
    for (auto _ : state) {
        timed_pass([&] {
            for (int i = 0; i < kRegisterLoads; ++i) {
                psx_advance_cycles(4);
                sum += mmio_read32(port);
            }
        });
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRegisterLoads);
}
BENCHMARK(BM_MmioLoadBetweenDeviceEvents)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
