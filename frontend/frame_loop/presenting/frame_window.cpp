// The game window and the objects of the SDL software present, created once and grown on demand.
#include "frontend/frame_loop/presenting/frame_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/frame_loop/presenting/present_cadence.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/frame_loop/presenting/window_fullscreen.h"
#include "gpu/opengl/render_thread/render_ring.h"

namespace {

SDL_Window* s_window = nullptr;
SDL_Renderer* s_renderer = nullptr;
SDL_Texture* s_texture = nullptr;
uint32_t s_texture_generation = 0;  // counts the textures made and dropped
int s_texture_w = 0;
int s_texture_h = 0;
uint32_t* s_pixels = nullptr;
size_t s_pixel_capacity = 0;
int s_scale = 1;
int s_logical_width = 0;  // 0: 640 s (4:3)
int s_filter = 1;
int s_watchdog_vsync_off = 0;

}  // namespace

extern "C" void frame_window_set(SDL_Window* window) { s_window = window; }
extern "C" SDL_Window* frame_window_get(void) { return s_window; }

extern "C" int psx_debug_window_size(int width, int height) {
    if (width < 64 || width > 16384 || height < 64 || height > 16384 || s_window == nullptr) return 0;
    // The render thread may be drawing into the window; the emulation side may already hold it.
    const bool acquired = rt_running() != 0 && rt_held() == 0;
    if (acquired) rt_acquire("window_size");
    SDL_SetWindowSize(s_window, width, height);
    if (acquired) rt_release();
    // SDL leaves a fullscreen or maximised window as it is without saying so.
    int w = 0, h = 0;
    SDL_GetWindowSize(s_window, &w, &h);
    return w == width && h == height ? 1 : 0;
}

extern "C" void frame_window_destroy(void) {
    if (s_texture) SDL_DestroyTexture(s_texture);
    if (s_renderer) SDL_DestroyRenderer(s_renderer);
    if (s_window) SDL_DestroyWindow(s_window);
    s_texture = nullptr;
    ++s_texture_generation;
    s_renderer = nullptr;
    s_window = nullptr;
    psx_window_fullscreen_reset();
    s_texture_w = s_texture_h = 0;
    std::free(s_pixels);
    s_pixels = nullptr;
    s_pixel_capacity = 0;
}

extern "C" SDL_Renderer* psx_sdl_create_renderer(SDL_Window* window, uint32_t flags, int) {
    SDL_Renderer* renderer = SDL_CreateRenderer(window, static_cast<const char*>(nullptr));
    if (renderer && (flags & 2u)) SDL_SetRenderVSync(renderer, 1);
    return renderer;
}

extern "C" int ensure_sw_sdl_present(void) {
    if (!s_window) return -1;
    const PresentationState& p = presentation_state();
    // Netplay's software authority and dual raster present the 1x picture.
    const bool unscaled = p.netplay_forced || p.dual_raster || p.software_authority;
    const int scale = unscaled || p.render_scale < 1 ? 1 : p.render_scale;
    if (!s_renderer) {
        const uint32_t flags = present_effective_swap_interval() != 0 ? 2u : 0u;
        s_renderer = psx_sdl_create_renderer(s_window, flags, 0);
        if (!s_renderer) s_renderer = psx_sdl_create_renderer(s_window, flags, 0);  // once more
        if (!s_renderer) {
            std::fprintf(stderr, "psxzorv: netplay SW present: SDL_CreateRenderer failed: %s\n", SDL_GetError());
            return -1;
        }
        // The present draws into the canvas it finds here: its scale and width go with it.
        const int height = 480 * scale;
        const int width = p.aspect_h != 0 ? height * p.aspect_w / p.aspect_h : 0;
        s_scale = scale;
        s_logical_width = width > 0 ? width : 640;
        SDL_SetRenderLogicalPresentation(s_renderer, s_logical_width, height, SDL_LOGICAL_PRESENTATION_LETTERBOX);
    }
    if (!s_texture && ensure_sdl_present_texture(640 * scale, 576 * scale) != 0) {
        std::fprintf(stderr, "psxzorv: netplay SW present: SDL_CreateTexture failed: %s\n", SDL_GetError());
        return -1;
    }
    if (s_pixels) return 0;
    const size_t buffer_scale = size_t(scale > 4 ? 4 : scale);
    if (!ensure_sdl_pixel_buf_capacity(640 * 576 * buffer_scale * buffer_scale)) {
        std::fprintf(stderr, "psxzorv: netplay SW present: staging alloc failed\n");
        return -1;
    }
    return 0;
}

extern "C" SDL_Renderer* frame_sdl_renderer(void) { return s_renderer; }
extern "C" void frame_set_sdl_renderer(SDL_Renderer* renderer) { s_renderer = renderer; }
extern "C" SDL_Texture* frame_sdl_texture(void) { return s_texture; }
extern "C" uint32_t frame_sdl_texture_generation(void) { return s_texture_generation; }
extern "C" uint32_t* frame_pixel_buffer(void) { return s_pixels; }

extern "C" int ensure_sdl_pixel_buf_capacity(size_t count) {
    if (count <= s_pixel_capacity && s_pixels) return 1;
    void* grown = std::realloc(s_pixels, count * sizeof(uint32_t));
    if (!grown) {
        std::fprintf(stderr, "psxzorv: failed to allocate %zu present pixels\n", count);
        return 0;
    }
    s_pixels = static_cast<uint32_t*>(grown);
    s_pixel_capacity = count;
    return 1;
}

extern "C" int ensure_sdl_present_texture(int width, int height) {
    if (s_texture && s_texture_w >= width && s_texture_h >= height) return 0;
    const int w = width > s_texture_w ? width : s_texture_w;
    const int h = height > s_texture_h ? height : s_texture_h;
    SDL_Texture* texture = SDL_CreateTexture(s_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!texture) {
        std::fprintf(stderr, "psxzorv: SDL_CreateTexture %dx%d failed: %s\n", w, h, SDL_GetError());
        return -1;
    }
    SDL_SetTextureScaleMode(texture, s_filter ? SDL_SCALEMODE_LINEAR : SDL_SCALEMODE_NEAREST);
    if (s_texture) SDL_DestroyTexture(s_texture);
    s_texture = texture;
    ++s_texture_generation;
    s_texture_w = w;
    s_texture_h = h;
    return 0;
}

extern "C" void frame_set_sw_present_scale(int scale) { s_scale = scale < 1 ? 1 : scale; }
extern "C" int frame_sw_present_scale(void) { return s_scale; }
extern "C" void frame_set_logical_width(int width) { s_logical_width = width; }
extern "C" int frame_logical_width(void) { return s_logical_width > 0 ? s_logical_width : 640 * s_scale; }
extern "C" void frame_set_texture_filter(int on) { s_filter = on ? 1 : 0; }
extern "C" int frame_texture_filter(void) { return s_filter; }
extern "C" void frame_set_watchdog_vsync_off(int off) { s_watchdog_vsync_off = off ? 1 : 0; }
extern "C" int frame_watchdog_vsync_off(void) { return s_watchdog_vsync_off; }
