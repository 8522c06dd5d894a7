// Netplay presentation rules of the frame loop: the held last picture while the session
// resimulates, live pictures during a long catch-up, and the local player's half of a vertically
// split screen.
#include "frontend/frame_loop/presenting/netplay_present.h"

#include <cstdio>
#include <cstring>

#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "frontend/frame_loop/presenting/present_step.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "gpu/backend.h"
#include "gpu/opengl/interpolation/gl_interpolation.h"
#include "gpu/opengl/presenting/gl_present_hold.h"
#include "gpu/widescreen/views/ws_viewport.h"
#include "platform/sdl/sdl3.h"
#include "state/netplay.h"

namespace {

uint64_t s_last_hold_ms = 0;
uint64_t s_last_catchup_ms = 0;
uint32_t s_last_logged_tick = 0;

uint64_t now_ms() {
    const uint64_t now = SDL_GetTicks();
    return now != 0 ? now : 1;
}

}  // namespace

int netplay_hold_interval_ms(double period_ms) {
    const int interval = int(period_ms + 0.5);
    return interval < 8 ? 8 : interval > 33 ? 33 : interval;
}

extern "C" void netplay_hold_last_present_tick(void) {
    const int backend = gr_backend();
    if (backend == GR_BACKEND_OPENGL) gl_renderer_set_interpolation_suspended(1);
    const uint64_t now = now_ms();
    if (s_last_hold_ms != 0 && now - s_last_hold_ms < uint64_t(netplay_hold_interval_ms(present_pacer_period_ms()))) {
        return;
    }
    if (backend == GR_BACKEND_OPENGL) {
        if (gl_renderer_present_hold_last() == 0) return;
    } else if (backend == GR_BACKEND_VULKAN) {
        return;
    } else {
        SDL_Renderer* renderer = frame_sdl_renderer();
        SDL_Texture* texture = frame_sdl_texture();
        SDL_Rect source{};
        SDL_Rect target{};
        if (renderer == nullptr || texture == nullptr || !present_last_rects(&source, &target)) return;
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        psx_sdl_render_copy(renderer, texture, &source, &target);
        software_present_with_telemetry(renderer);
    }
    s_last_hold_ms = now;
}

extern "C" int netplay_replay_catchup_should_live_present(uint32_t remainder) {
    const uint64_t now = now_ms();
    if (remainder <= 24 || (s_last_catchup_ms != 0 && now - s_last_catchup_ms < 150)) return 0;
    s_last_catchup_ms = now;
    const uint32_t tick = uint32_t(psx_netplay_sim_tick());
    if (tick != s_last_logged_tick) {
        std::fprintf(stderr, "psxzorv: rb catchup frontier_rem=%u sim=%u target=%u present=live\n", remainder, tick,
                     unsigned(psx_netplay_rb_episode_target()));
        std::fflush(stderr);
        s_last_logged_tick = tick;
    }
    return 1;
}

extern "C" int netplay_local_viewport_slot(void) {
    if (!game_run_values().local_viewport_split || psx_netplay_active() == 0 || !gpu_last_frame_vertical_split_screen()) {
        return -1;
    }
    const int port = psx_netplay_local_port();
    return port == 0 || port == 1 ? port : -1;
}

int netplay_crop_rows_to_half(uint32_t* pixels, uint32_t* width, int rows, int port) {
    if (pixels == nullptr || width == nullptr || rows <= 0 || *width <= 1 || (port != 0 && port != 1)) return 0;
    const uint32_t w = *width;
    const uint32_t h = w / 2;
    const uint32_t from = port == 0 ? 0 : w - h;
    for (int row = 0; row < rows; ++row) {
        std::memmove(pixels + size_t(row) * h, pixels + size_t(row) * w + from, h * sizeof(uint32_t));
    }
    *width = h;
    return 1;
}

extern "C" int crop_present_to_netplay_local_viewport(uint32_t* pixels, uint32_t* width, int rows) {
    const int slot = netplay_local_viewport_slot();
    return slot < 0 ? 0 : netplay_crop_rows_to_half(pixels, width, rows, slot);
}
