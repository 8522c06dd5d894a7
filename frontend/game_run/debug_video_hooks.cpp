// The front end's video services as the debug server's video commands reach them.
#include "frontend/game_run/debug_video_hooks.h"

#include "debug/video_hooks.h"
#include "frontend/frame_loop/adaptive_aspect.h"
#include "frontend/frame_loop/dynres_host.h"
#include "frontend/frame_loop/event_pump.h"
#include "frontend/frame_loop/video_records.h"
#include "frontend/frame_loop/video_resolution.h"
#include "frontend/frame_loop/window_resize.h"
#include "frontend/startup/title_widescreen_projection.h"

namespace {

void video_current(int32_t* internal_resolution, int32_t* supersample) {
    PsxHostVideoSettings settings{};
    psx_video_current(&settings);
    *internal_resolution = settings.internal_resolution;
    *supersample = settings.supersampling;
}

int video_apply(int32_t internal_resolution, int32_t supersample) {
    PsxHostVideoSettings settings{};
    psx_video_current(&settings);
    settings.internal_resolution = internal_resolution;
    settings.supersampling = supersample;
    return psx_video_apply_live(&settings);
}

void scanlines(int* on, float* strength) {
    *on = scanlines_on();
    *strength = scanline_strength();
}

}  // namespace

void debug_video_hooks_register(void) {
    const DebugVideoHooks hooks = {psx_dynres_summary,    psx_dynres_status_json, psx_dynres_force,
                                   psx_video_resolution_info, video_current,      video_apply,
                                   psx_video_resolution_applied, psx_video_set_scanlines, scanlines,
                                   psx_ws_set_native_wide, psx_ws_get_native_wide, psx_debug_display_aspect,
                                   psx_debug_window_size};
    debug_set_video_hooks(&hooks);
}
