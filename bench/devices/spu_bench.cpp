// SPU rendering: output frames per second with all 24 hardware voices playing (the console
// needs 44,100 a second), with reverb on and with the float shadow on; and the reference model of
// the voices against the default one, frame by frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "devices/spu/spu.h"
#include "devices/spu/spu_shadow.h"
#include "runtime/clock/clock.h"
#include "bench/timed_pass.h"

namespace {

constexpr uint32_t kSpu = 0x1F801C00u;
constexpr int kBlock = 2048;

// 24 voices on a looping 4-block sample, each at another pitch, noise on voice 5.
void install(bool reverb, bool shadow) {
    psx_cycles_reset_for_boot();
    spu_shadow_set_enabled(shadow ? 1 : 0);
    spu_init();
    uint8_t* ram = spu_get_ram();
    for (uint32_t b = 0; b < 4; ++b) {
        uint8_t* block = ram + 0x1000 + 16 * b;
        block[0] = uint8_t(0x10 * (b & 1) + 2);  // filters 0 and 1, shift 2
        block[1] = b == 0 ? 0x04 : (b == 3 ? 0x03 : 0x00);
        for (int i = 2; i < 16; ++i) block[i] = uint8_t(0x17 * (i + int(b)));
    }
    spu_write(kSpu + 0x1AA, reverb ? 0xC080 | 0x04 : 0xC000);
    spu_write(kSpu + 0x180, 0x3FFF);
    spu_write(kSpu + 0x182, 0x3FFF);
    if (reverb) {
        spu_write(kSpu + 0x1A2, 0xE000);
        for (uint32_t r = 0x1C0; r < 0x200; r += 2) spu_write(kSpu + r, 0x1000 + r * 3);
        spu_write(kSpu + 0x184, 0x3000);
        spu_write(kSpu + 0x186, 0x3000);
        spu_write(kSpu + 0x198, 0xFFFF);
        spu_write(kSpu + 0x19A, 0x00FF);
    }
    for (uint32_t v = 0; v < 24; ++v) {
        const uint32_t base = kSpu + 16 * v;
        spu_write(base + 0x0, 0x1000);
        spu_write(base + 0x2, 0x8000 | 0x40 | v);  // a sweep on the right
        spu_write(base + 0x4, 0x0400 + 0x100 * v);
        spu_write(base + 0x6, 0x1000 / 8);
        spu_write(base + 0x8, 0x00FF);
        spu_write(base + 0xA, 0x1FC0);
    }
    spu_write(kSpu + 0x194, 1 << 5);
    spu_write(kSpu + 0x188, 0xFFFF);
    spu_write(kSpu + 0x18A, 0x00FF);
}

void run(benchmark::State& state, bool reverb, bool shadow) {
    install(reverb, shadow);
    for (auto _ : state) spu_render_block(kBlock);
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock, benchmark::Counter::kIsRate);
    spu_shadow_set_enabled(0);
    spu_init();
}

// 24 voices with reverb, 0 the default model, 1 the reference model (chosen at reset by the
// bounded DMA profiles).
void BM_SpuRenderModel(benchmark::State& state) {
    if (state.range(0) != 0) setenv("PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-linked-list", 1);
    install(true, false);
    unsetenv("PSX_GPU_DMA_MODEL");
    for (auto _ : state) timed_pass([] { spu_render_block(kBlock); });
    state.SetItemsProcessed(state.iterations() * kBlock);
    spu_init();
}
BENCHMARK(BM_SpuRenderModel)->ArgName("reference")->Arg(0)->Arg(1);

void BM_SpuRender24Voices(benchmark::State& state) { run(state, false, false); }
void BM_SpuRender24VoicesReverb(benchmark::State& state) { run(state, true, false); }
void BM_SpuRender24VoicesShadow(benchmark::State& state) { run(state, false, true); }

}  // namespace

BENCHMARK(BM_SpuRender24Voices);
BENCHMARK(BM_SpuRender24VoicesReverb);
BENCHMARK(BM_SpuRender24VoicesShadow);
