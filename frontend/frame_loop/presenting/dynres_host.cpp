// Host side of dynamic resolution.
#include "frontend/frame_loop/presenting/dynres_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/settings/resolution_presets.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/frame_loop/presenting/video_resolution.h"
#include "gpu/backend.h"
#include "gpu/opengl/resolution/gl_dynres.h"
#include "mods/runtime/host_enhancements.h"
#include "platform/sdl/sdl3.h"
#include "runtime/env_switch.h"
#include "runtime/path_trust.h"

namespace {

DynresHost s_host;

double now_s() {
    return double(SDL_GetPerformanceCounter()) / double(std::max<uint64_t>(SDL_GetPerformanceFrequency(), 1));
}

int wished() {
    const PresentationState& p = presentation_state();
    if (p.dynres >= 0) return p.dynres;
    return p.ir_follow_display || p.dynres_default ? 1 : 0;
}

int effective_code() {
    const PresentationState& p = presentation_state();
    int e = p.ir_env_request != 0 ? p.ir_env_request : psx_mod_internal_resolution_request();
    if (e == 0) e = p.ir_follow_display ? PSXZorvV4::kAutoResolution : p.ir_configured;
    return e == PSXZorvV4::kAutoResolution ? -1 : e;
}

double blocked_now(int level) {
    const double now = now_s();
    return s_host.rt_mode ? dynrt_up_blocked_s(&s_host.rt, level, now) : dynres_up_blocked_s(&s_host.res, level, now);
}

}  // namespace

DynresHost& dynres_host(void) { return s_host; }

int dynres_floor_level(int floor_code, int effective_code, int display_lines, int native_lines, int ceiling) {
    int f = floor_code;
    if (effective_code != 0 && f == -1) f = effective_code;
    int level = 1;
    if (f <= -101 && f >= -132) {
        level = -f - 100;
    } else {
        const int target = f == -1 || f == -2 ? display_lines : f;
        const int base = native_lines > 0 ? native_lines : 240;
        level = target >= 2 && target > base ? (target + base - 1) / base : 1;
    }
    return std::clamp(level, 1, std::max(ceiling, 1));
}

void dynres_up_blocked_text(char* out, size_t size, int floor, int ceiling, double (*blocked)(int level)) {
    if (size == 0) return;
    out[0] = '\0';
    size_t used = 0;
    for (int n = floor; n <= ceiling; ++n) {
        char entry[48];
        const int len = std::snprintf(entry, sizeof entry, "%s\"%d\":%.1f", used ? "," : "", n, blocked(n));
        if (len < 0 || used + size_t(len) > 231 || used + size_t(len) + 1 > size) break;
        std::memcpy(out + used, entry, size_t(len) + 1);
        used += size_t(len);
    }
}

extern "C" {

void dynres_setup(void) {
    if (s_host.trace != nullptr) std::fclose(static_cast<FILE*>(s_host.trace));
    s_host = DynresHost{};
    const PresentationState& p = presentation_state();
    const int m = gr_backend() == GR_BACKEND_OPENGL ? gl_renderer_dynamic_resolution_ceiling() : 0;
    if (m <= 1) {
        if (wished() && gr_backend() == GR_BACKEND_OPENGL)
            std::printf("psxzorv: dynamic resolution off: the internal scale is fixed here (1x, the high-resolution "
                        "window, or dual raster)\n");
        return;
    }
    const int floor = dynres_floor_level(p.dynres_min, effective_code(), match_display_px_h(nullptr), p.native_lines, m);
    dynres_init(&s_host.res, nullptr, floor, m, m);
    dynrt_init(&s_host.rt, nullptr, floor, m, m);
    s_host.enabled = floor < m ? 1 : 0;
    if (const char* force = env_switch_text("PSX_DYNRES_FORCE"); force != nullptr && std::atoi(force) > 0) {
        s_host.forced = std::atoi(force);
        s_host.enabled = 1;
        dynrt_force(&s_host.rt, s_host.forced);
        gl_renderer_step_internal_scale_now(dynres_force(&s_host.res, s_host.forced));
    }
    if (const char* path = env_switch_text("PSX_DYNRES_TRACE"); path != nullptr && *path != '\0') {
        if (FILE* f = path_create_file(path, "w")) {
            std::fputs("t_s,level,load,late,vblank_hz,decision\n", f);
            s_host.trace = f;
        }
    }
    s_host.start_s = now_s();
    const int lines = p.native_lines > 0 ? p.native_lines : 240;
    std::printf("psxzorv: dynamic resolution %s: %dx..%dx (%d..%d lines)\n",
                s_host.enabled ? "on" : "inert (floor = ceiling)", floor, m, floor * lines, m * lines);
}

void dynres_apply_level(int level) {
    GlDynresStats st{};
    gl_renderer_dynres_stats(&st);
    if (st.current_scale == level) return;
    const uint64_t t0 = SDL_GetPerformanceCounter();
    if (!gl_renderer_step_internal_scale_now(level)) return;
    const uint64_t ticks = SDL_GetPerformanceCounter() - t0;
    const double seconds = double(ticks) / double(std::max<uint64_t>(SDL_GetPerformanceFrequency(), 1));
    dynres_note_step_cost(&s_host.res, seconds);
    s_host.step_ticks += ticks;
    s_host.step_ticks_unsampled += ticks;
    s_host.last_from = st.current_scale;
    s_host.last_to = level;
    s_host.last_ms = seconds * 1000.0;
    s_host.have_last = 1;
    s_host.step_noted = 1;
}

int psx_dynres_force(int level) {
    if (!s_host.enabled) return -1;
    const int n = s_host.rt_mode ? dynrt_force(&s_host.rt, level) : dynres_force(&s_host.res, level);
    s_host.forced = level > 0 ? n : 0;
    dynres_apply_level(n);
    return n;
}

void psx_dynres_summary(int* enabled, int* scale, int* floor, int* ceiling) {
    GlDynresStats st{};
    gl_renderer_dynres_stats(&st);
    if (enabled) *enabled = s_host.enabled;
    if (scale) *scale = st.current_scale;
    if (floor) *floor = s_host.enabled ? (s_host.rt_mode ? s_host.rt.floor : s_host.res.floor) : 0;
    if (ceiling) *ceiling = st.ceiling;
}

int psx_dynres_status_json(char* buffer, size_t size) {
    GlDynresStats st{};
    gl_renderer_dynres_stats(&st);
    const PresentationState& p = presentation_state();
    const double now = now_s();
    char blocked[240] = "";
    const int floor = s_host.rt_mode ? s_host.rt.floor : s_host.res.floor;
    const int ceiling = s_host.rt_mode ? s_host.rt.ceiling : s_host.res.ceiling;
    if (s_host.enabled) dynres_up_blocked_text(blocked, sizeof blocked, floor, ceiling, blocked_now);
    const int lines = p.native_lines > 0 ? p.native_lines : 240;
    using ull = unsigned long long;
    if (s_host.rt_mode) {
        const DynrtController& c = s_host.rt;
        return std::snprintf(
            buffer, size,
            "\"mode\":\"render_thread\",\"enabled\":%d,\"requested\":%d,\"ceiling\":%d,\"floor\":%d,\"level\":%d,"
            "\"internal_lines\":%d,\"forced\":%d,\"load\":%.3f,\"budget\":%.3f,\"bp_share\":%.3f,\"guest_hz\":%.2f,"
            "\"cpu_ms\":%.3f,\"gpu_ms\":%.3f,\"guest_bound\":%d,\"over\":%d,\"scaled_share\":%.3f,\"hold\":\"%s\","
            "\"hold_s\":%.3f,\"last_reason\":\"%s\",\"downs\":%llu,\"ups\":%llu,\"undos\":%llu,\"relapses\":%llu,"
            "\"windows\":%llu,\"held_windows\":%llu,\"guest_bound_windows\":%llu,\"thin_windows\":%llu,"
            "\"steps\":%llu,\"last_from\":%d,\"last_to\":%d,\"last_ms\":%.3f,\"frames_measured\":%d,"
            "\"gpu_frames\":%d,\"frames_dropped\":%d,\"down_blocked_s\":%.1f,\"up_blocked\":{%s},"
            "\"fast_downs\":%llu,\"descent_armed\":%d",
            s_host.enabled, wished(), st.ceiling, s_host.enabled ? c.floor : 0, c.level, lines * c.level, c.forced,
            c.load, 1.0 - c.p.margin, c.bp_share, c.guest_hz, 0.0, 0.0, c.guest_bound, c.over, c.share,
            s_host.hold_reason, std::max(c.hold_until - now, 0.0), c.last_reason, ull(c.downs), ull(c.ups),
            ull(c.undos), ull(c.relapses), ull(c.windows), ull(c.held_windows), ull(c.guest_bound_windows),
            ull(c.thin_windows), ull(st.steps), s_host.last_from, s_host.last_to, s_host.last_ms, 0, 0, 0,
            std::max(c.down_blocked_until - now, 0.0), blocked, ull(c.fast_downs), c.descent_armed);
    }
    const DynresController& c = s_host.res;
    return std::snprintf(
        buffer, size,
        "\"enabled\":%d,\"requested\":%d,\"ceiling\":%d,\"floor\":%d,\"level\":%d,\"internal_lines\":%d,"
        "\"forced\":%d,\"load\":%.3f,\"late\":%d,\"vblank_hz\":%.2f,\"scaled_share\":%.3f,\"hold\":\"%s\","
        "\"hold_s\":%.3f,\"last_reason\":\"%s\",\"downs\":%llu,\"ups\":%llu,\"undos\":%llu,\"relapses\":%llu,"
        "\"windows\":%llu,\"held_windows\":%llu,\"steps\":%llu,\"deferred\":%llu,\"last_from\":%d,\"last_to\":%d,"
        "\"last_ms\":%.3f,\"last_interval_ms\":%.3f,\"last_prep_ms\":%.3f,\"last_seed_ms\":%.3f,"
        "\"last_rects_ms\":%.3f,\"last_wide_ms\":%.3f,\"hr_reallocs\":%llu,\"wide_reallocs\":%llu,"
        "\"step_cost_ms\":%.3f,\"down_blocked_s\":%.1f,\"up_blocked\":{%s}",
        s_host.enabled, wished(), st.ceiling, s_host.enabled ? c.floor : 0, c.level, lines * c.level, c.forced, c.load,
        c.late, c.vblank_hz, c.share, s_host.hold_reason, std::max(c.hold_until - now, 0.0),
        c.last_reason ? c.last_reason : "", ull(c.downs), ull(c.ups), ull(c.undos), ull(c.relapses), ull(c.windows),
        ull(c.held_windows), ull(st.steps), ull(st.deferred), s_host.last_from, s_host.last_to, s_host.last_ms,
        s_host.last_interval_ms, st.last_prep_ms, st.last_seed_ms, st.last_rects_ms, st.last_wide_ms,
        ull(st.hr_reallocs), ull(st.wide_reallocs), c.step_cost * 1000.0, std::max(c.down_blocked_until - now, 0.0),
        blocked);
}

}  // extern "C"
