// Host audio path: the resampling ring's output frames per second (the device needs 44,100 or
// 48,000 a second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "devices/audio/resample_ring.h"

// Pushes and pulls 1,024-frame blocks of a stereo tone at the given output rate; the ring stays
// near its target so every output frame is a full filter evaluation.
static void BM_ResamplerFrames(benchmark::State& state) {
    RabConfig config;
    rab_config_defaults(&config);
    config.in_rate = 44100.0;
    config.out_rate = double(state.range(0));
    config.target_ms = 180.0;
    RabRing ring{};
    if (rab_init(&ring, &config) != 0) {
        state.SkipWithError("rab_init failed");
        return;
    }
    std::vector<int16_t> tone(2 * 1024);
    for (size_t i = 0; i < 1024; ++i) tone[2 * i] = tone[2 * i + 1] = int16_t(12000 * std::sin(0.0627 * double(i)));
    std::vector<int16_t> out(2 * 1024);
    while (rab_fill_ms(&ring) < config.target_ms) rab_push(&ring, tone.data(), 1024);
    const uint32_t in_per_block = uint32_t(1024 * config.in_rate / config.out_rate);
    for (auto _ : state) {
        rab_pull(&ring, out.data(), 1024);
        rab_push(&ring, tone.data(), in_per_block);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024);
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()) * 1024, benchmark::Counter::kIsRate);
    rab_free(&ring);
}
BENCHMARK(BM_ResamplerFrames)->Arg(44100)->Arg(48000);
