// Presentation, timing and input settings that mods change for one game run.
#include "frontend/frame_loop/mod_presentation.h"

#include <cstdio>
#include <vector>

#include "devices/cdrom/cdrom_mod_speed.h"
#include "devices/sio/memcard.h"
#include "devices/input/keybinds.h"
#include "devices/input/local_mouse_policy.h"
#include "devices/input/pads/controller_policy.h"
#include "devices/input/pads/mod_controller_source.h"
#include "devices/input/pads/mod_pad_transform.h"
#include "frontend/frame_loop/presenting/adaptive_aspect.h"
#include "frontend/frame_loop/frame_loop_settings.h"
#include "frontend/frame_loop/input/hotkey_pads.h"
#include "frontend/frame_loop/input/input_step.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/startup/config_steps/frontend_defaults.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "gpu/backend.h"
#include "gpu/opengl/interpolation/gl_interpolation.h"
#include "gpu/widescreen/ws_title_config.h"
#include "mods/package_store/selection/feature_options.h"
#include "mods/runtime/hooks/mod_immediate_sites.h"
#include "mods/runtime/host_enhancements.h"
#include "mods/runtime/video/draw_distance_clamp.h"
#include "state/rewind/rewind.h"
#include "state/savestates/savestate_requests.h"

namespace {

int s_interp_blend = 0;  // the blend the next interpolation switch hands to the renderer
std::vector<void (*)(void)>& frame_hooks() {
    static std::vector<void (*)(void)> hooks;  // lives for the process
    return hooks;
}

}  // namespace

extern "C" int psx_mod_set_widescreen_hud_size(uint32_t value) {
    if (value > 1) return 0;
    gpu_ws_set_auto_ui_proportional(int(value));
    return 1;
}

extern "C" int psx_mod_set_frame_interpolation(uint32_t presents_per_second) {
    const uint32_t p = presents_per_second;
    if (p != 0 && (p < 60 || p > 1000)) {
        std::fprintf(stderr, "psxzorv: mod rejected invalid interpolated frame rate %u FPS\n", p);
        return 0;
    }
    present_set_vsync_setting(0);
    presentation_state().renderer = 1;
    mod_runtime_note_vsync_forced_off();
    present_set_frame_interpolation(1);
    const double guest_period = present_guest_period_ms();
    gl_renderer_set_interpolation(1, s_interp_blend, present_host_refresh_hz(), double(p),
                                  guest_period > 0 ? 1000.0 / guest_period : 59.94);
    if (p == 0) {
        std::printf("psxzorv: mod selected display-refresh presentation-only temporal blending; guest timing "
                    "remains stock (no motion vectors)\n");
    } else {
        std::printf("psxzorv: mod selected presentation-only temporal blending at %u presents/s; guest timing "
                    "remains stock (no motion vectors)\n", p);
    }
    return 1;
}

extern "C" int psx_mod_set_frame_interpolation_blend(uint32_t mode) {
    static const char* const kNames[] = {"linear crossfade", "motion-adaptive clarity",
                                         "hold (render passes supply in-between frames)"};
    if (mode > 2) {
        std::fprintf(stderr, "psxzorv: mod rejected invalid frame-interpolation blend %u\n", mode);
        return 0;
    }
    s_interp_blend = int(mode);
    gl_renderer_set_interpolation_blend(int(mode));
    std::printf("psxzorv: frame-interpolation blend = %s\n", kNames[mode]);
    return 1;
}

extern "C" int psx_mod_set_frame_interpolation_source(uint32_t source) {
    if (source > 1) {
        std::fprintf(stderr, "psxzorv: mod rejected invalid frame-interpolation source %u\n", source);
        return 0;
    }
    gl_renderer_set_interpolation_source(int(source));
    std::printf("psxzorv: frame-interpolation source = %s\n", source ? "guest frame flips" : "every guest VBlank");
    return 1;
}

extern "C" int psx_mod_set_auto_skip_fmv(int32_t on) {
    if (on != 0 && on != 1) {
        std::fprintf(stderr, "psxzorv: mod rejected invalid auto-skip-FMV value %d\n", on);
        return 0;
    }
    frame_loop_set_auto_skip_fmv(on);
    std::printf("psxzorv: mod %s automatic FMV skipping\n", on ? "enabled" : "disabled");
    return 1;
}

extern "C" void psx_mod_set_texture_filter(uint32_t filter) {
    if (filter > 2) return;
    presentation_state().texture_filter_override = int(filter);
    gr_set_texture_filter(int(filter));
}

extern "C" int psx_mod_set_rewind_blocked(uint32_t title_blocked, uint32_t rewind_blocked) {
    psx_rewind_set_title_blocked(title_blocked != 0 || rewind_blocked != 0 ? 1 : 0);
    return 1;
}

extern "C" int psx_mod_set_savestate_blocked(uint32_t title_blocked, uint32_t blocked) {
    savestate_set_title_blocked(title_blocked != 0 || blocked != 0 ? 1 : 0);
    return 1;
}

extern "C" void mod_register_frame_hook(void (*hook)(void)) {
    if (hook) frame_hooks().push_back(hook);
}

extern "C" void mod_run_frame_hooks(void) {
    for (void (*hook)(void) : frame_hooks()) hook();
}

extern "C" void mod_presentation_start_run(void) {
    const GameRunValues& g = game_run_values();
    mod_controller_mode_override_reset();
    frame_direct_shortcuts_reset();
    frame_rumble_request_reset();
    psx_rewind_set_title_blocked(0);
    savestate_set_title_blocked(0);
    controller_policy_reset();
    mod_controller_source_reset();
    mod_pad_transform_reset();
    memcard_set_extension_codec(nullptr, nullptr);
    psx_local_mouse_clear();
    psx_keybinds_clear_session_players();
    psx_mod_set_draw_distance_clamp(0);
    psx_mod_immediate_reset();
    cdrom_mod_speed_reset();
    frame_adaptive_aspect_reset();
    psx_mod_bezel_artwork_reset();
    presentation_state().texture_filter_override = -1;
    present_set_vsync_setting(g.vsync);
    present_set_frame_interpolation(g.frame_interpolation ? 1 : 0);
    s_interp_blend = 0;
    present_mod_pacing_reset();
    frame_loop_set_auto_skip_fmv(g.fmv_skip ? 1 : 0);
}
