// The title's presentation, host-look and controller values as run values at start-up.
#include "frontend/startup/config_steps/title_presentation.h"

#include <cstdio>

#include "config/settings/player_settings_apply.h"
#include "devices/sio/sio.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "frontend/startup/config_steps/hotkey_bindings.h"

namespace {

constexpr int32_t kDefaultPadDeadzone = 3277;

}  // namespace

void apply_title_presentation(const PSXZorvV4::GameConfig& config) {
    const PSXZorvV4::RuntimeConfig& r = config.runtime;
    GameRunValues& g = game_run_values();
    PlayerSettingsRunValues& p = player_settings_run_values();
    g.supersampling = r.supersampling;
    p.fmv_crop_to_picture = r.fmv_crop_to_picture;
    g.depth24_trailing_margin = r.depth24_trailing_margin;
    g.depth24_trailing_margin_set = r.depth24_trailing_margin_set;
    g.internal_resolution = r.internal_resolution;
    g.dynamic_resolution = r.internal_resolution == -2 || r.dynamic_resolution;
    p.dynamic_resolution_min = r.dynamic_resolution_min;
    g.resolution_reference_lines = r.resolution_reference_lines;
    p.match_display_max_lines = int32_t(r.match_display_max_lines);
    p.supersample_disable_at_lines = int32_t(r.supersample_disable_at_lines);
    if (r.window_width >= 1) g.window_width = int32_t(r.window_width);
    p.post_aa_mode = r.antialiasing_mode;
    p.bloom = r.bloom;
    p.post_shader = r.post_shader;
    p.supersample_milli = r.supersample;
    p.geometry_correction = r.geometry_correction;
    p.perspective_texturing = r.perspective_texturing;
    g.pgxp_cpu_mode = r.pgxp_cpu_mode;
    p.pgxp_tolerance = float(r.pgxp_tolerance);
    p.pgxp_tolerance_from_player = false;
    g.pgxp_tolerance_set = r.pgxp_tolerance_set;
    p.pgxp_position_fallback = r.pgxp_position_fallback;
    g.pgxp_position_fallback_set = r.pgxp_position_fallback_set;
    p.pgxp_preserve_projection = r.pgxp_preserve_projection;
    g.pgxp_mod_only = r.pgxp_mod_only;
    p.pgxp_depth_buffer = r.pgxp_depth_buffer;
    p.fmv_chroma_smoothing = r.fmv_chroma_smoothing;
    p.texture_lod = r.texture_lod;
    p.anisotropic_filtering = r.anisotropic_filtering;
    p.accurate_blending = r.accurate_blending;
    p.dithering = r.dithering;
    p.pgxp_color_correction = r.pgxp_color_correction;
    p.pgxp_seam = r.pgxp_seam;
    p.pgxp_depth_threshold = float(r.pgxp_depth_threshold);
    g.renderer = r.renderer;
    g.scanline_strength = float(r.scanline_strength);
    g.aspect_width = r.aspect_ratio_w;
    g.aspect_height = r.aspect_ratio_h;
    g.low_latency_input = p.low_latency_input = r.low_latency_input;
    p.texture_window_batching = r.texture_window_batching;
    g.render_thread = r.render_thread;
    g.offer_render_pipeline = r.offer_render_pipeline;
    g.offer_frame_interpolation = r.offer_frame_interpolation;
    g.quick_controls = r.quick_controls;
    g.frame_generation = r.frame_generation;
    p.frame_generation_method = r.frame_generation_method;
}

void apply_title_present_values(const PSXZorvV4::RuntimeConfig& r) {
    GameRunValues& g = game_run_values();
    g.present_thread = r.present_thread;
    g.vsync = r.vsync;
    g.frame_interpolation = r.frame_interpolation;
    g.frame_interpolation_fps = r.frame_interpolation_fps;
    g.fmv_skip_total_table = r.fmv_skip_total_table;
    g.fmv_skip_movie_id = r.fmv_skip_movie_id;
    if (r.fmv_skip_end_total != 0) g.fmv_skip_end_total = r.fmv_skip_end_total;
    g.fmv_skip_no_xa = r.fmv_skip_no_xa;
    g.fmv_skip_no_xa_hold = r.fmv_skip_no_xa_hold;
}

void apply_title_host_look(const PSXZorvV4::RuntimeConfig& r) {
    HostLookValues& look = game_run_values().host_look;
    look.spu_hq = r.spu_hq;
    look.crt_filter = r.crt_filter;
    look.scanlines = r.scanlines;
    look.scanline_strength = int32_t(r.scanline_strength * 100.0 + 0.5);
    look.antialiasing = r.antialiasing;
    look.texture_filtering = r.texture_filtering;
    look.fmv_filter = r.fmv_filter;
    look.dithering = r.dithering;
    look.antialiasing_mode = r.antialiasing_mode;
    look.bloom = r.bloom;
    look.post_shader = r.post_shader;
}

void apply_title_controller(const PSXZorvV4::RuntimeConfig& r) {
    GameRunValues& g = game_run_values();
    PlayerSettingsRunValues& p = player_settings_run_values();
    g.fmv_skip = r.auto_skip_fmv;
    g.jogcon_force_feedback = r.experimental_jogcon_force_feedback;
    p.jogcon_force_feedback_invert = r.experimental_jogcon_force_feedback_invert;
    if (r.experimental_jogcon_force_feedback) {
        std::printf("psxzorv: EXPERIMENTAL JogCon force feedback on by the title's default (wheels only; the player "
                    "setting overrides)\n");
    }
    p.select_shortcuts_gate = p.select_shortcuts = r.select_shortcuts;
    set_select_shortcuts(r.select_shortcuts);
    if (!r.direct_shortcut.empty()) apply_title_direct_shortcut(r.direct_shortcut, r.direct_shortcut_button);
    if (r.pad_mode_set) g.pad_mode = r.p1_pad_mode;
    if (r.p1_device_set) g.player_device = r.p1_device;
    g.lock_mode = r.lock_mode;
    g.lock_device = r.lock_device;
    g.p1_deadzone = r.deadzone_set ? int32_t(r.deadzone) : kDefaultPadDeadzone;
    g.deadzone = r.deadzone_set ? int32_t(r.deadzone) : -1;
    if (r.anti_deadzone_set) p.anti_deadzone = int32_t(r.anti_deadzone);
    if (r.multitap_port_set) sio_set_multitap_port(r.multitap_port == 2 ? 1 : 0);
    if (r.multitap_analog_set) sio_set_multitap_analog(r.multitap_analog ? 1 : 0);
    g.multitap_analog = r.multitap_analog_set ? r.multitap_analog : true;
    sio_set_legacy_cfg(r.legacy_pad_config ? 1 : 0);
    g.multitap = r.multitap_set ? r.multitap : true;
}
