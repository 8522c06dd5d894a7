// GP0 throughput: words per second through the intake and command execution with a back end that
// does nothing.
#include <benchmark/benchmark.h>

#include <vector>

#include "gpu/backend.h"
#include "gpu/gp0/gp0_intake.h"
#include "gpu/gpu_registers.h"
#include "gpu/gpu_state.h"
#include "gpu/vram.h"
#include "runtime/clock/clock.h"
#include "runtime/dma/dma.h"
#include "runtime/dma/dma_gpu_block.h"
#include "runtime/memory/memory.h"
#include "bench/timed_pass.h"

namespace {

template <typename... A>
void nothing(A...) {}
template <typename R, typename... A>
R zero(A...) {
    return R{};
}

const GpuBackend idle_backend = {
    "idle",           nothing<uint16_t*>, nothing<int>,   zero<int>,       nothing<int>,    zero<int>,
    nothing<int, int>, nothing<int, int>, nothing<uint32_t>, nothing<int, int, int, int>,
    nothing<int, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>, nothing<int, float, float, float>,
    nothing<int>,     nothing<int>,      nothing<int, int, int, int, uint16_t>,
    nothing<int, int, int, int, int, int>,
    nothing<int, int, int, int, int, int, uint16_t>,
    nothing<int, int, uint32_t, int, int, uint32_t, int, int, uint32_t>,
    nothing<int, int, int, int, int, int, int, int, int, int, int, int, uint16_t, uint16_t, uint16_t>,
    nothing<int, int, int, int, uint32_t, int, int, int, int, uint32_t, int, int, int, int, uint32_t, uint16_t,
            uint16_t, uint16_t, int>,
    nothing<int, int, int, int, uint16_t>,
    nothing<int, int, int, int, int, int, int, int, uint16_t>,
    nothing<int, int, int, int, int, int, int, int, uint16_t, uint16_t, uint16_t>,
    nothing<int, int, int, int, uint16_t>,
    nothing<int, int, uint16_t, int, int, uint16_t>,
    zero<int, uint32_t*, int, int, int, int, int>, zero<int, uint32_t*, int, int, int, int, int>,
    nothing<int, int, uint16_t>, zero<uint16_t, int, int>, nothing<int, int, int, int, const uint16_t*>,
    nothing<int, int, int, int, uint16_t*>, nothing<int, int, int, int>,
    [](int* l, int* t, int* r, int* b) { *l = *t = 0, *r = 1023, *b = 511; },
    nothing<int, int>,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr,
};

uint32_t vtx(int x, int y) { return (uint32_t(y) & 0x7FF) << 16 | (uint32_t(x) & 0x7FF); }

// One frame's worth of a typical command mix: environment, shaded and textured polygons, sprites, a line,
// a fill and a small upload.
std::vector<uint32_t> command_stream() {
    std::vector<uint32_t> s = {0xE1000208, 0xE2000000, 0xE3000000, 0xE4077D3F, 0xE5000000, 0xE6000000};
    for (int i = 0; i < 64; i++) {
        int x = (i * 7) % 300, y = (i * 5) % 200;
        s.insert(s.end(), {0x3C808080, vtx(x, y), 0x78000000, 0x00404040, vtx(x + 16, y), 0x000A0010, 0x00808080,
                           vtx(x, y + 16), 0x1000, 0x00202020, vtx(x + 16, y + 16), 0x1010});
        s.insert(s.end(), {0x30102030, vtx(x, y), 0x00405060, vtx(x + 20, y + 3), 0x00708090, vtx(x + 5, y + 25)});
        s.insert(s.end(), {0x2C808080, vtx(x, y), 0x78000000, vtx(x + 32, y), 0x000A0020, vtx(x, y + 32), 0x2000,
                           vtx(x + 32, y + 32), 0x2020});
        s.insert(s.end(), {0x7C808080, vtx(x, y), 0x78000000});
        s.insert(s.end(), {0x64808080, vtx(x, y), 0x78000000, 0x00100030});
    }
    s.insert(s.end(), {0x40FFFFFF, vtx(0, 0), vtx(300, 200)});
    s.insert(s.end(), {0x02000000, 0, 0x00F00140});
    s.insert(s.end(), {0xA0000000, vtx(512, 0), 0x00080010});
    for (int i = 0; i < 64; i++) s.push_back(0x7FFF0000u | uint32_t(i));
    return s;
}

void BM_Gp0WordsThroughIntakeAndExecution(benchmark::State& state) {
    gr_install_table(&idle_backend, GR_BACKEND_SOFTWARE);
    g_gpu = GpuState{};
    g_gpu.gp0_next_source_addr = 0xFFFFFFFFu;
    gr_init(gpu_get_vram_ptr());
    const std::vector<uint32_t> stream = command_stream();
    for (auto _ : state) {
        timed_pass([&] {
            for (uint32_t word : stream) gpu_write_gp0(word);
        });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
}
BENCHMARK(BM_Gp0WordsThroughIntakeAndExecution);

// The same stream from RAM through a block DMA (one block) into the GP0 intake; Arg 1 forces the
// word-by-word engine.
void BM_DmaGpuBlockToGp0(benchmark::State& state) {
    gr_install_table(&idle_backend, GR_BACKEND_SOFTWARE);
    g_gpu = GpuState{};
    gr_init(gpu_get_vram_ptr());
    psx_cycles_reset_for_boot();
    dma_init();
    gpu_register_runtime_hooks();
    dma_write(0x1F8010F0u, 0x00000800u);
    const std::vector<uint32_t> stream = command_stream();
    constexpr uint32_t kSource = 0x10000;
    for (size_t i = 0; i < stream.size(); i++) psx_write_word(kSource + 4 * static_cast<uint32_t>(i), stream[i]);
    dma_gpu_block_set_exact_only(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        dma_write(0x1F8010A0u, kSource);
        dma_write(0x1F8010A4u, 0x00010000u | static_cast<uint32_t>(stream.size()));
        dma_write(0x1F8010A8u, 0x01000201u);
        timed_pass([&] { dma_advance(static_cast<uint32_t>(stream.size())); });
        benchmark::ClobberMemory();
    }
    dma_gpu_block_set_exact_only(0);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
}
BENCHMARK(BM_DmaGpuBlockToGp0)->Arg(0)->Arg(1);

}  // namespace
