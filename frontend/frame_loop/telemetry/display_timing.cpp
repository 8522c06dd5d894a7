// The display-timing telemetry members.
#include "frontend/frame_loop/telemetry/display_timing.h"

#include <cstdio>

#include "devices/spu/spu_shadow.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/pacing/fast_forward.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "gpu/opengl/presenting/gl_window_swap.h"
#include "runtime/clock/vblank_clock.h"

extern "C" int psx_display_timing_json(char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    const int pal = psx_video_timing_is_pal() != 0 ? 1 : 0;
    const double pacer = present_pacer_period_ms();
    SpuShadowInfo shadow{};
    spu_shadow_get_info(&shadow);
    char swaps[2048];
    swaps[0] = '\0';
    gl_renderer_swap_timing_json(swaps, sizeof swaps);
    const int n = std::snprintf(
        buffer, size_t(size),
        "\"pal\":%d,\"guest_hz\":%.6f,\"pacer_hz\":%.6f,\"host_hz\":%.3f,\"vsync_requested\":%d,"
        "\"swap_requested\":%d,\"vsync_owns_clock\":%d,\"fast_forward\":%d,\"spu_hq_enabled\":%d,"
        "\"spu_hq_proven\":%d,\"spu_hq_reverts\":%llu,\"spu_hq_correlation\":%.6f,\"spu_hq_level_ratio\":%.6f,"
        "\"spu_hq_gain\":%.6f,\"fast_forward_target\":%.1f,\"fast_forward_toggle_mode\":%d,\"swaps\":{%s}",
        pal, pal ? 50.0 : 59.94, pacer > 0.0 ? 1000.0 / pacer : 0.0, present_host_refresh_hz(),
        present_vsync_setting(), present_effective_swap_interval(), psx_present_vsync_owns_cadence(),
        psx_presentation_fast_forward(), int(shadow.enabled), int(shadow.proven),
        static_cast<unsigned long long>(shadow.reverts), double(shadow.correlation), double(shadow.level_ratio),
        double(shadow.gain), manual_fast_forward_multiplier(), frame_loop_config()->fast_forward_toggle, swaps);
    // A cut member list is not JSON: a text that does not fit leaves the buffer empty.
    if (n < 0 || n >= size) {
        buffer[0] = '\0';
        return -1;
    }
    return n;
}
