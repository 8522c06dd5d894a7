// Adaptive display aspect, on the emulation thread.
#include "frontend/frame_loop/presenting/adaptive_aspect.h"

#include <cstdio>
#include <numeric>

#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/presenting/gl_readback.h"
#include "gpu/vulkan/vk_settings.h"
#include "gpu/widescreen/views/ws_viewport.h"
#include "gpu/widescreen/ws_scene.h"

namespace {

bool s_adaptive = false;
unsigned s_limit_w = 16;
unsigned s_limit_h = 9;
int s_aspect_w = 4;
int s_aspect_h = 3;

bool fixed_aspect_valid(unsigned w, unsigned h) { return w >= 1 && w <= 99 && h >= 1 && h <= 99 && 3 * w >= 4 * h; }

// The aspect in force from now: the Vulkan renderer, the software presentation, the projection.
void apply_aspect(int aw, int ah) {
    s_aspect_w = aw;
    s_aspect_h = ah;
    gl_renderer_set_display_aspect(aw, ah);
    vk_renderer_set_display_aspect(aw, ah);
    if (SDL_Renderer* renderer = frame_sdl_renderer()) {
        const int s = frame_sw_present_scale();
        frame_set_logical_width(aw * s * 480 / ah);
        SDL_SetRenderLogicalPresentation(renderer, frame_logical_width(), s * 480, SDL_LOGICAL_PRESENTATION_LETTERBOX);
    }
    const FrameLoopServices& services = *frame_services();
    if (services.refresh_widescreen_projection) services.refresh_widescreen_projection();
}

}  // namespace

extern "C" int psx_mod_set_fixed_display_aspect(unsigned w, unsigned h) {
    if (!fixed_aspect_valid(w, h)) {
        std::fprintf(stderr, "psxzorv: mod rejected invalid display aspect %u:%u\n", w, h);
        return 0;
    }
    GameRunValues& g = game_run_values();
    PresentationState& p = presentation_state();
    g.aspect_width = p.aspect_w = int(w);
    g.aspect_height = p.aspect_h = int(h);
    s_adaptive = false;
    std::printf("psxzorv: mod selected fixed display aspect %u:%u\n", w, h);
    apply_aspect(int(w), int(h));
    return 1;
}

extern "C" int psx_mod_set_adaptive_display_aspect(unsigned limit_w, unsigned limit_h) {
    const bool unlimited = limit_w == 0 && limit_h == 0;
    const bool valid = unlimited || fixed_aspect_valid(limit_w, limit_h);
    if (!valid) {
        std::fprintf(stderr, "psxzorv: mod rejected invalid adaptive display aspect %u:%u\n", limit_w, limit_h);
        return 0;
    }
    s_adaptive = true;
    s_limit_w = limit_w;
    s_limit_h = limit_h;
    const GameRunValues& g = game_run_values();
    if (unlimited) {
        std::printf("psxzorv: mod selected adaptive display aspect (initial %d:%d, fit to window, no upper aspect "
                    "limit)\n", g.aspect_width, g.aspect_height);
    } else {
        std::printf("psxzorv: mod selected adaptive display aspect (initial %d:%d, range 4:3 through %u:%u)\n",
                    g.aspect_width, g.aspect_height, limit_w, limit_h);
    }
    return 1;
}

extern "C" void adaptive_aspect_for_window(int w, int h, unsigned limit_w, unsigned limit_h, int* aw, int* ah) {
    *aw = 4;
    *ah = 3;
    // Wider than 4:3 by more than one point of width.
    if (!(4LL * h < 3LL * (w - 1))) return;
    const bool unlimited = limit_w == 0 && limit_h == 0;
    if (unlimited || int64_t(w) * limit_h < int64_t(h) * limit_w) {
        const int g = std::gcd(w, h);
        *aw = w / g;
        *ah = h / g;
    } else {
        *aw = int(limit_w);
        *ah = int(limit_h);
    }
}

extern "C" void frame_adaptive_aspect_step(void) {
    SDL_Window* window = frame_window_get();
    if (!s_adaptive || !window) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (w <= 0 || h <= 0) return;
    int aw = 4, ah = 3;
    adaptive_aspect_for_window(w, h, s_limit_w, s_limit_h, &aw, &ah);
    // A wide picture rendered natively is as wide as the renderer's largest surface allows.
    if (3 * aw > 4 * ah && ws_native_wide_active()) gl_renderer_fit_wide_aspect(gpu_ws_display_width(), &aw, &ah);
    if (aw == s_aspect_w && ah == s_aspect_h) return;
    apply_aspect(aw, ah);
}

extern "C" int psx_debug_display_aspect(unsigned w, unsigned h, int adaptive) {
    return adaptive != 0 ? psx_mod_set_adaptive_display_aspect(w, h) : psx_mod_set_fixed_display_aspect(w, h);
}

extern "C" void frame_display_aspect(int* aw, int* ah) {
    *aw = s_aspect_w;
    *ah = s_aspect_h;
}

extern "C" void frame_adaptive_aspect_reset(void) {
    s_adaptive = false;
    s_limit_w = 16;
    s_limit_h = 9;
    s_aspect_w = 4;
    s_aspect_h = 3;
}
