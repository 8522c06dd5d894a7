// The demo disc's scene drawn straight through a GPU back end, for the renderer benchmarks.
#include "backend_scenes.h"

#include <cstdint>
#include <vector>

#include "demo/scene.h"

namespace {

uint16_t c15(uint32_t c) {
    return uint16_t(((c >> 3) & 31) | (((c >> 11) & 31) << 5) | (((c >> 19) & 31) << 10));
}

}  // namespace

void draw_demo_scene(const GpuBackend& t) {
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

std::vector<uint16_t>& bench_vram() {
    static std::vector<uint16_t> v(1024 * 512, 0);
    return v;
}

SDL_Window* bench_window(const char* title, uint32_t flags) {
    static SDL_Window* window = nullptr;
    if (window != nullptr) return window;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    window = SDL_CreateWindow(title, 0, 0, 640, 480, flags | SDL_WINDOW_HIDDEN);
    return window;
}
