// The Vulkan renderer on the display's driver (Mesa lavapipe under Xvfb here): frame cost of the
// demo scene and of a 2,000-triangle textured scene at internal scale 1 and 4, each frame drawn,
// waited for and presented, with the command buffers and draws per frame as counters. Without a
// display or a Vulkan device the figures are skipped.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

#include "backend_scenes.h"
#include "gpu/vram.h"
#include "gpu/vulkan/vk_internal.h"
#include "gpu/vulkan/vk_services.h"
#include "gpu/vulkan/vk_settings.h"
#include "vk_bench_context.h"

namespace {

int g_scale = 0;

}  // namespace

bool vk_bench_at(int scale) {
    if (g_scale == scale) return true;
    if (g_scale != 0) vk_renderer_shutdown();
    g_scale = 0;
    SDL_Window* window = bench_window("psxzorv vulkan bench", SDL_WINDOW_VULKAN);
    if (window == nullptr) return false;
    VK_BACKEND.init(bench_vram().data());
    VK_BACKEND.set_scale(scale);
    vk_renderer_set_present_mode(0);
    if (!vk_renderer_init_context(window)) return false;
    VK_BACKEND.set_draw_area(0, 0, 1023, 511);
    g_scale = scale;
    return true;
}

namespace {

// 2,000 textured triangles of about 60 pixels each over a 320 x 240 area, from a 15-bit page.
void textured_scene(const GpuBackend& t) {
    static std::vector<uint16_t> texture(64 * 64, 0x5A5A);
    t.set_draw_area(0, 0, 319, 239);
    t.fill_rect(0, 0, 320, 240, 0);
    t.vram_transfer_in(512, 0, 64, 64, texture.data());
    t.set_color_modulation(128, 128, 128, 0);
    for (int i = 0; i < 2000; ++i) {
        const int x = (i * 37) % 300, y = (i * 53) % 220;
        t.draw_textured_triangle(x, y, 0, 0, x + 12, y + 3, 40, 8, x + 4, y + 11, 10, 50, 0, 0, 0x0108);
    }
}

void frame(benchmark::State& state, void (*scene)(const GpuBackend&)) {
    if (!vk_bench_at(int(state.range(0)))) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    double command_buffers = 0, draws = 0;
    for (auto _ : state) {
        scene(VK_BACKEND);
        vk_flush_cpu_upload();
        vk_flush_batches();
        vk_gpu_sync_internal();
        command_buffers += g_vk_stats.submit + 1;  // the one-shot buffers and the frame's own
        draws += g_vk_stats.geo + 2 * g_vk_stats.tex + 2 * g_vk_stats.blit;
        vk_renderer_present_vram(0, 0, 320, 240, 0, 1);
    }
    state.counters["command_buffers_per_frame"] = command_buffers / double(state.iterations());
    state.counters["draws_per_frame"] = draws / double(state.iterations());
}

void BM_VkDemoScene(benchmark::State& state) { frame(state, draw_demo_scene); }
BENCHMARK(BM_VkDemoScene)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_VkTexturedTriangles2000(benchmark::State& state) { frame(state, textured_scene); }
BENCHMARK(BM_VkTexturedTriangles2000)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
