// Netplay presentation rules of the frame loop: the held last picture while the session
// resimulates, live pictures during a long catch-up, the local player's view or half of a vertically
// split screen, the thinned-out presents of a 24-bit movie and the gaps between presents.
#include "frontend/frame_loop/presenting/netplay_present.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
#include "runtime/env_switch.h"
#include "state/netplay.h"

namespace {

constexpr int kMaxPresentGaps = 128;

uint64_t s_last_hold_ms = 0;
uint64_t s_last_catchup_ms = 0;
uint32_t s_last_logged_tick = 0;
uint32_t s_highest_presented_tick = 0;
// Present gaps (PSX_NETPLAY_TIMING).
int s_timing = -1;  // -1: not read yet
uint32_t s_gaps[kMaxPresentGaps] = {};
int s_gap_count = 0;
uint64_t s_last_present_ms = 0;
// Movie divider (PSX_NET_FMV_PRESENT_DIV).
int s_fmv_divider = 0;  // 0: not read yet
int s_fmv_countdown = 0;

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
    netplay_note_present_at(now);
    s_last_hold_ms = now;
}

extern "C" int netplay_present_should_hold(void) {
    if (psx_netplay_rb_tip_holding()) return 1;
    if (!psx_netplay_is_resimulating()) return 0;
    if (psx_netplay_rb_fmv_media_active()) return 1;
    const uint32_t tick = uint32_t(psx_netplay_sim_tick());
    if (tick == 0 || tick == 0xFFFFFFFFu) return 1;
    if (tick > s_highest_presented_tick) {
        s_highest_presented_tick = tick;
        return 0;
    }
    return netplay_replay_catchup_should_live_present(uint32_t(psx_netplay_rb_confirmed_remaining())) ? 0 : 1;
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

extern "C" int netplay_game_local_view(const GpuDisplayInfo* info, int32_t* x, int32_t* y, int32_t* width,
                                       int32_t* height) {
    if (info == nullptr || info->depth24 || info->disabled || info->width == 0 || info->height == 0) return 0;
    return psx_netplay_local_view(x, y, width, height) ? 1 : 0;
}

int netplay_gl_view_area(const GpuDisplayInfo& info, NetplayGlArea* area) {
    int32_t vx = 0, vy = 0, vw = 0, vh = 0;
    if (netplay_game_local_view(&info, &vx, &vy, &vw, &vh)) {
        *area = NetplayGlArea{int(info.x) + vx, int(info.y) + vy, vw, vh, 1};
        return 1;
    }
    const int slot = info.depth24 ? -1 : netplay_local_viewport_slot();
    if (slot < 0) return 0;
    const int width = int(info.width);
    const int x = int(info.x) + (slot == 1 ? width - width / 2 : 0);
    *area = NetplayGlArea{x, int(info.y), width / 2, int(info.height), 0};
    return 1;
}

bool netplay_timing_enabled() {
    if (s_timing < 0) s_timing = env_switch_on("PSX_NETPLAY_TIMING") ? 1 : 0;
    return s_timing == 1;
}

void netplay_note_present_at(uint64_t now_ms) {
    if (psx_netplay_active() == 0 || !netplay_timing_enabled()) return;
    if (s_last_present_ms != 0 && s_gap_count < kMaxPresentGaps) {
        s_gaps[s_gap_count++] = uint32_t(now_ms - s_last_present_ms);
    }
    s_last_present_ms = now_ms != 0 ? now_ms : 1;
}

extern "C" void netplay_note_present(void) { netplay_note_present_at(SDL_GetTicks()); }

int netplay_present_gaps_take(uint32_t* p95, uint32_t* max) {
    const int n = s_gap_count;
    *p95 = *max = 0;
    if (n > 0) {
        std::sort(s_gaps, s_gaps + n);
        *p95 = s_gaps[(n * 95 - 95) / 100];
        *max = s_gaps[n - 1];
    }
    s_gap_count = 0;
    return n;
}

int netplay_fmv_divider_value(const char* text) {
    if (text == nullptr || *text < '0' || *text > '9') return 2;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    return *end == '\0' && value >= 1 && value <= 8 ? int(value) : 2;
}

extern "C" int netplay_fmv_divider_skip(int depth24, int mdec_recent) {
    if (psx_netplay_active() == 0 || !depth24 || !mdec_recent) {
        s_fmv_countdown = 0;
        return 0;
    }
    if (s_fmv_divider == 0) s_fmv_divider = netplay_fmv_divider_value(env_switch_text("PSX_NET_FMV_PRESENT_DIV"));
    if (s_fmv_divider <= 1) return 0;
    if (s_fmv_countdown > 0) {
        --s_fmv_countdown;
        return 1;
    }
    s_fmv_countdown = s_fmv_divider - 1;
    return 0;
}

extern "C" void netplay_fmv_divider_reset(void) { s_fmv_countdown = 0; }

void netplay_present_reset() {
    s_last_hold_ms = s_last_catchup_ms = 0;
    s_last_logged_tick = s_highest_presented_tick = 0;
    s_timing = -1;
    s_gap_count = 0;
    s_last_present_ms = 0;
    s_fmv_divider = 0;
    s_fmv_countdown = 0;
}

extern "C" int crop_present_to_netplay_local_viewport(uint32_t* pixels, uint32_t* width, int rows) {
    const int slot = netplay_local_viewport_slot();
    return slot < 0 ? 0 : netplay_crop_rows_to_half(pixels, width, rows, slot);
}
