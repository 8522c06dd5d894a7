// The Vulkan renderer on the display's driver (Mesa lavapipe under Xvfb here): frame cost of the
// demo scene and of a 2,000-triangle textured scene at internal scale 1 and 4, each frame drawn,
// waited for and presented, with the command buffers and draws per frame as counters. Without a
// display or a Vulkan device the figures are skipped.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

#include "demo/scene.h"
#include "gpu/vram.h"
#include "gpu/vulkan/vk_internal.h"
#include "gpu/vulkan/vk_services.h"
#include "gpu/vulkan/vk_settings.h"

namespace {

SDL_Window* g_window = nullptr;
int g_scale = 0;

std::vector<uint16_t>& vram() {
    static std::vector<uint16_t> v(1024 * 512, 0);
    return v;
}

// The Vulkan renderer at the scale, made once per scale; false without a display or device.
bool vk_at(int scale) {
    if (g_scale == scale) return true;
    if (g_scale != 0) vk_renderer_shutdown();
    g_scale = 0;
    if (g_window == nullptr) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        g_window = SDL_CreateWindow("psxzorv vulkan bench", 0, 0, 640, 480, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
        if (g_window == nullptr) return false;
    }
    VK_BACKEND.init(vram().data());
    VK_BACKEND.set_scale(scale);
    vk_renderer_set_present_mode(0);
    if (!vk_renderer_init_context(g_window)) return false;
    VK_BACKEND.set_draw_area(0, 0, 1023, 511);
    g_scale = scale;
    return true;
}

uint16_t c15(uint32_t c) {
    return uint16_t(((c >> 3) & 31) | (((c >> 11) & 31) << 5) | (((c >> 19) & 31) << 10));
}

void demo_scene(const GpuBackend& t) {
    static std::vector<uint16_t> texture = [] {
        std::vector<uint16_t> tex;
        for (uint32_t y = 0; y < TEXTURE_H; ++y)
            for (uint32_t x = 0; x < TEXTURE_W; ++x) tex.push_back(TEXEL(x, y));
        return tex;
    }();
    t.set_draw_area(0, 0, SCENE_W - 1, SCENE_H - 1);
    t.fill_rect(0, 0, SCENE_W, SCENE_H, c15(SCENE_BACKGROUND));
    t.fill_rect(SCENE_PANEL_X, SCENE_PANEL_Y, SCENE_PANEL_W, SCENE_PANEL_H, c15(SCENE_PANEL));
    const struct { int x, y; uint32_t color; } shaded[3] = SCENE_SHADED;
    t.draw_gouraud_triangle(shaded[0].x, shaded[0].y, shaded[0].color & 0xFFFFFF, shaded[1].x, shaded[1].y,
                            shaded[1].color & 0xFFFFFF, shaded[2].x, shaded[2].y, shaded[2].color & 0xFFFFFF);
    t.vram_transfer_in(TEXTURE_X, TEXTURE_Y, TEXTURE_W, TEXTURE_H, texture.data());
    t.set_color_modulation(128, 128, 128, 1);
    const struct { int x, y, u, v; } tx[3] = SCENE_TEXTURED;
    t.draw_textured_triangle(tx[0].x, tx[0].y, tx[0].u, tx[0].v, tx[1].x, tx[1].y, tx[1].u, tx[1].v, tx[2].x, tx[2].y,
                             tx[2].u, tx[2].v, 0, 0, TEXTURE_PAGE);
    t.draw_textured_rect(SCENE_SPRITE_X, SCENE_SPRITE_Y, TEXTURE_W, TEXTURE_H, 0, 0, 0, 0, TEXTURE_PAGE);
}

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
    if (!vk_at(int(state.range(0)))) {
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

void BM_VkDemoScene(benchmark::State& state) { frame(state, demo_scene); }
BENCHMARK(BM_VkDemoScene)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_VkTexturedTriangles2000(benchmark::State& state) { frame(state, textured_scene); }
BENCHMARK(BM_VkTexturedTriangles2000)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
