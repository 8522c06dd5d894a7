// DMA throughput: a 64 KiB block upload from RAM to a GPU that accepts every word.
#include <benchmark/benchmark.h>

#include "runtime/clock/clock.h"
#include "runtime/device_service.h"
#include "runtime/dma/dma.h"
#include "runtime/dma/dma_gpu_block.h"
#include "timed_pass.h"

namespace {

constexpr uint32_t kWords = 0x4000;  // 64 KiB
constexpr uint32_t kSource = 0x10000;

uint32_t g_sink = 0;
void sink_word(uint32_t word) { g_sink += word; }
void sink_source(uint32_t) {}

void install(void) {
    psx_cycles_reset_for_boot();
    dma_init();
    PsxGpuHooks gpu = {};
    gpu.write_gp0 = sink_word;
    gpu.set_gp0_source = sink_source;
    psx_devices_register_gpu(&gpu);
    dma_write(0x1F8010F0u, 0x00000800u);  // channel 2 enabled
}

void start_upload(void) {
    dma_write(0x1F8010A0u, kSource);
    dma_write(0x1F8010A4u, 0x00100400u);  // request mode: 1,024 words x 16 blocks
    dma_write(0x1F8010A8u, 0x01000201u);
}

void report(benchmark::State& state) {
    state.SetItemsProcessed(int64_t(state.iterations()) * kWords);
    state.counters["words_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kWords, benchmark::Counter::kIsRate);
}

// The engine alone: one dma_advance call moves the whole block.
void BM_DmaGpuUploadEngine(benchmark::State& state) {
    install();
    for (auto _ : state) {
        start_upload();
        timed_pass([] { dma_advance(kWords); });
    }
    benchmark::DoNotOptimize(g_sink);
    report(state);
}
BENCHMARK(BM_DmaGpuUploadEngine);

// Through the guest clock: the device service moves one word per elapsed cycle. Arg 1: the exact
// reference, the clock stopping at every word.
void BM_DmaGpuUploadScheduled(benchmark::State& state) {
    install();
    dma_gpu_block_set_exact_only(int(state.range(0)));
    for (auto _ : state) {
        start_upload();
        timed_pass([] { psx_advance_cycles(kWords); });
    }
    dma_gpu_block_set_exact_only(0);
    benchmark::DoNotOptimize(g_sink);
    report(state);
}
BENCHMARK(BM_DmaGpuUploadScheduled)->Arg(0)->Arg(1);

}  // namespace
