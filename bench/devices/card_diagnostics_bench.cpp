// Memory-card data-write watch: a guest RAM store with the watch idle (the bus's one flag test)
// and while armed with a byte that no store matches (every store reaches the check).
#include <benchmark/benchmark.h>

#include "frontend/frame_loop/telemetry/card_data_writes.h"
#include "runtime/memory/memory.h"

namespace {

constexpr int kBatch = 256;  // stores per iteration

void store_loop(benchmark::State& state) {
    uint32_t value = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) psx_write_word(0x80010000u + 4u * i, (value + i) & 0xFFFFFF00u);
        ++value;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["ns_per_store"] =
        benchmark::Counter(kBatch, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CardWatchIdleStore(benchmark::State& state) {
    card_data_writes_reset();
    store_loop(state);
}

void BM_CardWatchArmedStore(benchmark::State& state) {
    card_data_writes_reset();
    card_data_writes_arm(0x5A, 10, 0, 0);
    store_loop(state);
    card_data_writes_reset();
}

}  // namespace

BENCHMARK(BM_CardWatchIdleStore);
BENCHMARK(BM_CardWatchArmedStore);
