// After-load callbacks of the savestate subsystem, rewind and the self-check.
#include "frontend/game_run/state_services/savestate_loaded.h"

#include <cstdint>

#include "debug/commands/host/pad_overrides.h"
#include "devices/cdrom/cdrom_debug.h"
#include "devices/input/local_mouse_policy.h"
#include "devices/mdec/mdec.h"
#include "frontend/frame_loop/presenting/dynres_host.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/presenting/present_step.h"
#include "frontend/game_run/state_services/run_load_note.h"
#include "gpu/display.h"
#include "gpu/backend.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/vulkan/vk_services.h"
#include "mods/runtime/views/projection_recorders.h"
#include "mods/runtime/patches/guarded_writes.h"

namespace {

constexpr double kLoadDynresHoldS = 2.0;
constexpr uint32_t kMovieUnits = 8;  // units of 10 ms

void restage_renderers() {
    if (gr_backend() == GR_BACKEND_OPENGL) {
        gl_renderer_restage_vram_after_savestate();
        gl_renderer_invalidate_present();
    } else if (gr_backend() == GR_BACKEND_VULKAN) {
        vk_renderer_restage_vram_after_savestate();
    }
}

}  // namespace

extern "C" void psx_frontend_on_savestate_loaded(void) {
    psx_projection_reset_session();
    psx_local_mouse_reset();
    mod_runtime_on_savestate_loaded();
    gpu_depth24_on_savestate_loaded();
    dynres_host().hold_request_s = kLoadDynresHoldS;
    frame_loop_note_savestate_loaded();
    run_load_note_loaded();
    debug_server_note_savestate_loaded();  // a debug input route may wait for this load
}

extern "C" void psx_frontend_on_rb_snap_loaded(void) {
    const bool depth24 = gpu_display_is_depth24() != 0;
    const bool mdec = mdec_recently_active(kMovieUnits) != 0;
    const bool movie = depth24 || mdec || cdrom_fmv_stream_pending() != 0 || cdrom_xa_stream_active() != 0;
    present_set_after_snapshot_load(movie ? 1 : 0, depth24 || mdec ? 1 : 0);
    restage_renderers();
}
