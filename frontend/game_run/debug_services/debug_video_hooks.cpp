// The front end's video services as the debug server's video commands reach them.
#include "frontend/game_run/debug_services/debug_video_hooks.h"

#include "debug/server/video_hooks.h"
#include "frontend/frame_loop/presenting/adaptive_aspect.h"
#include "frontend/frame_loop/presenting/dynres_host.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/telemetry/video_records.h"
#include "frontend/frame_loop/presenting/video_resolution.h"
#include "frontend/startup/config_steps/title_widescreen_projection.h"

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
                                   psx_ws_set_native_wide, psx_ws_get_native_wide, psx_debug_display_aspect};
    debug_set_video_hooks(&hooks);
}
