// Renderer choice and presentation settings of a game run.
#include "frontend/game_run/renderer_choice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/settings/player_settings_apply.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/presenting/present_step.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/frame_loop/presenting/video_resolution.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "gpu/backend.h"
#include "gpu/display.h"
#include "gpu/gp0/gp0_intake.h"
#include "gpu/gpu_registers.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/pgxp/pgxp_requests.h"
#include "gpu/pgxp/pgxp_session.h"
#include "gpu/vulkan/vk_settings.h"
#include "mods/runtime/host_enhancements.h"
#include "mods/runtime/netplay_profiles.h"
#include "runtime/env_switch.h"

namespace {

const char* renderer_name(int renderer) { return renderer == 2 ? "vulkan" : renderer == 1 ? "opengl" : "software"; }

// A switch: set, not empty and not beginning with '0'. False when unset, with *given false.
bool env_switch(const char* name, bool* given) {
    *given = env_switch_set(name);
    return env_switch_on(name);
}

void read_switch(const char* name, int* target) {
    bool given = false;
    const bool on = env_switch(name, &given);
    if (given) *target = on ? 1 : 0;
}

void read_decimal(const char* name, int* target) {
    if (const char* value = env_switch_text(name)) *target = std::atoi(value);
}

void read_float(const char* name, float* target) {
    if (const char* value = env_switch_text(name)) *target = float(std::atof(value));
}

void read_resolution(const char* name, int* target) {
    const char* value = env_switch_text(name);
    if (value == nullptr) return;
    int32_t code = 0;
    if (psx_ir_parse(value, &code)) {
        *target = code;
    } else {
        std::printf("psxzorv: %s=%s not understood (native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or lines)\n",
                    name, value);
    }
}

// The settings and game.toml values the presentation starts from.
void load_presentation_settings(const StartupState& state) {
    presentation_state_reset();
    PresentationState& p = presentation_state();
    const StartupOptions& o = state.options;
    const PSXZorvV4::UserSettings& s = state.settings;
    const PlayerSettingsRunValues& rv = player_settings_run_values();
    const PSXZorvV4::RuntimeConfig defaults;
    const PSXZorvV4::RuntimeConfig& rt = state.config ? state.config->runtime : defaults;
    // Nothing chose a renderer: the title's (game.toml [video] renderer, OpenGL unless it says
    // otherwise), as the launcher shows it, whether or not the launcher ran.
    p.renderer = state.renderer >= 0 ? state.renderer : game_run_values().renderer;
    p.headless = o.headless ? 1 : 0;
    p.hidden_opengl = o.hidden_opengl ? 1 : 0;
    p.hidden_window = o.hidden_window ? 1 : 0;
    p.netplay = o.netplay.enabled ? 1 : 0;
    p.cpu_present = game_run_values().forced_cpu_present ? 1 : 0;
    p.ir_default = rt.internal_resolution;
    p.dynres_default = rt.dynamic_resolution ? 1 : 0;
    p.dynres_min = rv.dynamic_resolution_min;
    p.supersample_milli = rv.supersample_milli;
    p.supersample_off_height = rv.supersample_disable_at_lines;
    p.match_display_max_lines = rv.match_display_max_lines;
    p.reference_lines = int(rt.resolution_reference_lines);
    p.base_scale = p.render_scale = p.render_scale_requested = int(rt.supersampling);
    p.antialiasing = rt.antialiasing ? 1 : 0;
    p.aa_mode = rv.post_aa_mode;
    p.bloom = rv.bloom;
    p.post_shader = rv.post_shader;
    p.texture_filter = rt.texture_filtering;
    p.fmv_filter = rt.fmv_filter;
    p.dithering = rv.dithering;
    p.pgxp_depth = rv.pgxp_depth_buffer ? 1 : 0;
    p.pgxp_color = rv.pgxp_color_correction ? 1 : 0;
    p.pgxp_seam = rv.pgxp_seam;
    p.pgxp_depth_threshold = rv.pgxp_depth_threshold;
    p.fmv_chroma = rv.fmv_chroma_smoothing ? 1 : 0;
    p.fmv_crop = rv.fmv_crop_to_picture ? 1 : 0;
    p.texture_lod = rv.texture_lod;
    p.anisotropy = rv.anisotropic_filtering;
    p.accurate_blending = rv.accurate_blending ? 1 : 0;
    p.render_thread = s.has_render_thread ? s.render_thread : rt.render_thread;
    p.present_thread = s.has_present_thread ? s.present_thread : rt.present_thread;
    p.frame_generation = s.has_frame_generation ? s.frame_generation : rt.frame_generation;
    p.frame_generation_method = rv.frame_generation_method;
    p.scanlines = rt.scanlines ? 1 : 0;
    p.scanline_strength = float(rt.scanline_strength);
    p.screen_kind = rt.crt_filter;
    p.aspect_w = s.has_aspect_ratio ? s.aspect_width : rt.aspect_ratio_w;
    p.aspect_h = s.has_aspect_ratio ? s.aspect_height : rt.aspect_ratio_h;
    p.window_width = s.has_window_width ? s.window_width : int(rt.window_width);
    p.window_mode = o.fullscreen_choice >= 0 ? o.fullscreen_choice : s.has_fullscreen ? s.fullscreen : 0;
}

// Netplay renderer gate and the back end; false when the netplay profile refuses the renderer.
bool choose_backend() {
    PresentationState& p = presentation_state();
    if (p.hidden_opengl) p.renderer = 1;
    if (p.netplay && !psx_mod_netplay_renderer_allowed(p.renderer)) {
        std::fprintf(stderr,
                     "psxzorv: this title's netplay profile requires OpenGL retained textures; select the OpenGL "
                     "renderer\n");
        return false;
    }
    p.software_authority = 0;
    p.dual_raster = 0;
    gl_renderer_set_cpu_auth_dual(0);
    if (p.netplay) {
        p.software_authority = 1;
        if (p.renderer == 2) {
            std::printf("psxzorv: netplay — Vulkan present not yet CPU-auth; using software window (was vulkan)\n");
            p.renderer = 0;
            gr_set_backend(GR_BACKEND_SOFTWARE);
        } else if (p.renderer == 1) {
            p.dual_raster = 1;
            p.opengl_fallback = 0;
            gl_renderer_set_cpu_auth_dual(1);
            gr_set_backend(GR_BACKEND_OPENGL);
            std::printf("psxzorv: netplay — dual-raster (SW@1x CPU-auth + OpenGL present quality; no FBO readback)\n");
            std::printf("psxzorv: renderer backend requested: opengl (netplay dual-raster)\n");
        } else {
            gr_set_backend(GR_BACKEND_SOFTWARE);
        }
        if (p.renderer != 1) std::printf("psxzorv: renderer backend requested: software (netplay sim)\n");
        return true;
    }
    const int effective = p.headless && !p.hidden_opengl ? 0 : p.renderer;
    gr_set_backend(effective == 2 ? GR_BACKEND_VULKAN : effective == 1 ? GR_BACKEND_OPENGL : GR_BACKEND_SOFTWARE);
    const char* suffix = p.hidden_opengl ? " (hidden context)" : p.headless && p.renderer != 0 ? " (headless)" : "";
    std::printf("psxzorv: renderer backend requested: %s%s\n", renderer_name(effective), suffix);
    return true;
}

void read_resolution_overrides() {
    PresentationState& p = presentation_state();
    read_resolution("PSX_INTERNAL_RESOLUTION", &p.ir_env_request);
    if (const char* value = env_switch_text("PSX_SUPERSAMPLE")) {
        if (const int32_t milli = psx_ss_parse_milli(value); milli != 0) {
            p.supersample_milli = milli;
        } else {
            std::printf("psxzorv: PSX_SUPERSAMPLE=%s not understood (1.0..4.0)\n", value);
        }
    }
    if (const char* value = env_switch_text("PSX_AA_MODE")) {
        static const char* const modes[] = {"off", "fxaa", "fxaa_hq"};
        int mode = -1;
        for (int i = 0; i < 3; ++i) {
            if (std::strcmp(value, modes[i]) == 0) mode = i;
        }
        if (mode >= 0) {
            p.aa_mode = p.aa_env_override = mode;
        } else {
            std::printf("psxzorv: PSX_AA_MODE=%s not understood (off, fxaa, fxaa_hq)\n", value);
        }
    }
}

// Render-scale ceiling and the scale the GPU draws at, netplay keeping the software authority at 1x.
void apply_render_scale() {
    PresentationState& p = presentation_state();
    if (p.render_scale < 1) p.render_scale = 1;
    read_switch("PSX_DYNRES", &p.dynres);
    read_resolution("PSX_DYNRES_MIN", &p.dynres_min);
    const int ceiling = p.renderer == 1 ? 32 : 4;
    if (p.render_scale > ceiling) {
        std::printf("psxzorv: supersampling %dx clamped to %dx (%s maximum)\n", p.render_scale, ceiling,
                    renderer_name(p.renderer));
        p.render_scale = ceiling;
    }
    if (p.netplay && p.dual_raster && gl_renderer_cpu_auth_dual()) {
        gr_set_scale(p.render_scale);
        if (p.render_scale >= 2) {
            std::printf("psxzorv: netplay GL present supersampling %dx (SW authority stays 1x)\n", p.render_scale);
        }
        p.render_scale_live = 1;
    } else if (p.netplay || p.software_authority) {
        gr_set_scale(1);
        if (p.render_scale >= 2) {
            std::printf("psxzorv: netplay sim supersampling clamped to 1x (settings %dx kept for offline)\n",
                        p.render_scale);
        }
        p.render_scale_live = 0;
    } else {
        gr_set_scale(p.render_scale);
        p.render_scale_live = 1;
    }
    p.render_scale_requested = p.render_scale;
    p.render_scale = gr_scale();
}

struct PgxpDecision {
    bool geometry = false;
    bool perspective = false;
    bool culling = false;
    bool mod = false;
};

// The environment's overrides decide inside the arming and are read again at each arming: they
// last for the run and never reach the player's settings or the values the settings menu shows.
PgxpDecision arm_pgxp() {
    const PresentationState& p = presentation_state();
    const PlayerSettingsRunValues& rv = player_settings_run_values();
    const GameRunValues& title = game_run_values();
    PsxPgxpSessionSettings request{};
    request.geometry_correction = rv.geometry_correction ? 1 : 0;
    request.perspective_texturing = rv.perspective_texturing ? 1 : 0;
    request.cpu_mode = title.pgxp_cpu_mode ? 1 : 0;
    request.tolerance = rv.pgxp_tolerance;
    request.position_fallback = rv.pgxp_position_fallback ? 1 : 0;
    // A value game.toml gives counts as given too, not only the player's.
    request.tolerance_given = rv.pgxp_tolerance_from_player || title.pgxp_tolerance_set ? 1 : 0;
    request.position_fallback_given = rv.pgxp_position_fallback_from_player || title.pgxp_position_fallback_set ? 1 : 0;
    request.preserve_projection = rv.pgxp_preserve_projection ? 1 : 0;
    request.mod_only = title.pgxp_mod_only ? 1 : 0;
    request.netplay = p.netplay;
    request.geometry_correction_explicit = rv.geometry_correction_from_player ? 1 : 0;
    request.perspective_texturing_explicit = rv.perspective_texturing_from_player ? 1 : 0;
    PsxPgxpArmReport report{};
    const PsxPgxpArmResult result = psx_pgxp_session_arm(&request, &report);
    PgxpDecision d;
    d.geometry = (result.corrections & 1) != 0;
    d.perspective = ((result.corrections >> 32) & 1) != 0;
    d.culling = ((result.modes >> 32) & 1) != 0;
    d.mod = report.mod_wanted != 0;
    return d;
}

// Environment overrides of the look, read before the session takes it as the player's own.
void read_look_overrides() {
    PresentationState& p = presentation_state();
    read_decimal("PSX_TEXTURE_FILTER", &p.texture_filter);
    int scanlines = p.scanlines;
    read_switch("PSX_SCANLINES", &scanlines);
    p.scanlines = uint8_t(scanlines);
    float strength = p.scanline_strength;
    read_float("PSX_SCANLINE_STRENGTH", &strength);
    if (strength >= 0.0f && strength <= 1.0f) p.scanline_strength = strength;
}

// Environment overrides of the renderer's settings and their setters, in the order they apply.
void apply_renderer_overrides() {
    PresentationState& p = presentation_state();
    read_switch("PSX_PGXP_DEPTH", &p.pgxp_depth);
    read_switch("PSX_PGXP_COLOR", &p.pgxp_color);
    read_decimal("PSX_PGXP_SEAM", &p.pgxp_seam);
    gl_renderer_set_pgxp_depth(p.pgxp_depth);
    read_switch("PSX_FMV_CHROMA", &p.fmv_chroma);
    gl_renderer_set_fmv_chroma_smoothing(p.fmv_chroma);
    gl_renderer_set_fmv_filter(unsigned(p.fmv_filter));
    read_switch("PSX_FMV_CROP", &p.fmv_crop);
    gpu_set_depth24_crop_to_picture(p.fmv_crop);
    present_set_fmv_crop(p.fmv_crop);
    bool given = false;
    if (const bool on = env_switch("PSX_GPU_DRAW_TIMING", &given); given) gpu_set_draw_timing(on ? 1 : 0);
    read_decimal("PSX_TEXTURE_LOD", &p.texture_lod);
    read_decimal("PSX_ANISO", &p.anisotropy);
    gl_renderer_set_texture_lod(p.texture_lod, p.anisotropy);
    read_switch("PSX_ACCURATE_BLENDING", &p.accurate_blending);
    gl_renderer_set_accurate_blending(p.accurate_blending);
    gl_renderer_set_dithering(p.dithering);
    gl_renderer_set_pgxp_color_perspective(p.pgxp_color);
    gl_renderer_set_pgxp_seam(p.pgxp_seam);
    read_float("PSX_PGXP_DEPTH_THRESHOLD", &p.pgxp_depth_threshold);
    gl_renderer_set_pgxp_depth_threshold(p.pgxp_depth_threshold);
    if (const bool on = env_switch("PSX_GL_TEXWIN_BATCH", &given); given) gl_renderer_set_texture_window_batching(on);
    read_switch("PSX_RENDER_THREAD", &p.render_thread);
    read_switch("PSX_PRESENT_THREAD", &p.present_thread);
    read_decimal("PSX_PRESENT_THREAD_SLOTS", &p.present_thread_slots);
    if (p.present_thread_slots < 1) p.present_thread_slots = 3;
    read_switch("PSX_FRAME_GEN", &p.frame_generation);
    if (const char* method = env_switch_text("PSX_FRAME_GEN_METHOD"); method && method[0] != '\0') {
        if (std::strcmp(method, "reprojection") == 0) {
            p.frame_generation_method = 1;
        } else if (std::strcmp(method, "redraw") == 0) {
            p.frame_generation_method = 0;
        } else {
            std::fprintf(stderr, "psxzorv: PSX_FRAME_GEN_METHOD=%s ignored (redraw|reprojection)\n", method);
        }
    }
    read_decimal("PSX_RENDER_THREAD_FRAMES", &p.render_thread_frames);
    if (p.render_thread_frames < 1) p.render_thread_frames = 2;
    gl_renderer_set_scanlines(p.scanlines, p.scanline_strength);
    psx_video_set_scanlines(p.scanlines, p.scanline_strength);
}

void print_summary(const StartupState& state, const PgxpDecision& pgxp) {
    PresentationState& p = presentation_state();
    if (pgxp.geometry || pgxp.perspective) {
        std::printf("psxzorv: geometry correction %s, perspective texturing %s%s%s%s\n", pgxp.geometry ? "on" : "off",
                    pgxp.perspective ? "on" : "off", pgxp.culling ? ", precise culling" : "",
                    pgxp.mod ? " (PGXP mod)" : "",
                    pgxp.geometry && p.render_scale_requested < 2
                        ? " (needs an internal resolution of 2x or more to be visible)"
                        : "");
    }
    gl_renderer_set_display_aspect(p.aspect_w, p.aspect_h);
    vk_renderer_set_display_aspect(p.aspect_w, p.aspect_h);
    if (p.aspect_w * 3 != p.aspect_h * 4) {
        p.widescreen_active = 1;
        const bool native_wide = state.config && state.config->widescreen.native_wide;
        const bool sprite_tags = state.config && !state.config->widescreen.sprite_tag_funcs.empty();
        const bool hud_squash = state.config && state.config->widescreen.hud_sprt_squash;
        std::printf("psxzorv: widescreen %d:%d (%s%s%s; engages at game entry)\n", p.aspect_w, p.aspect_h,
                    native_wide ? "native-wide, present 1:1" : "GTE X-squash + stretched present",
                    sprite_tags ? " + sprite tags" : "", hud_squash ? " + HUD squash" : "");
    }
    gpu_set_screen_kind(p.screen_kind);
    int request = p.ir_env_request != 0 ? p.ir_env_request : psx_mod_internal_resolution_request();
    if (request == 0) request = p.ir_configured;
    if (request == -2) request = -1;
    char label[32];
    if (const char* preset = psx_ir_label_for(request)) {
        std::snprintf(label, sizeof label, "%s", preset);
    } else {
        std::snprintf(label, sizeof label, "%d lines", request);
    }
    if (request == -1 && p.render_scale_requested <= 1) {
        std::printf("psxzorv: internal resolution %s (reference %d lines): measured when the game window opens\n",
                    label, p.reference_lines);
    } else if (request != 0) {
        std::printf("psxzorv: internal resolution %s (reference %d lines): %dx requested\n", label, p.reference_lines,
                    p.render_scale_requested);
    }
    if (p.render_scale_requested > 1 || p.texture_filter != 0) {
        std::printf("psxzorv: supersampling %dx (antialiasing %s, texture filter %s)\n", p.render_scale_requested,
                    p.antialiasing ? "on" : "off", p.texture_filter ? "bilinear" : "nearest");
    }
    if (p.screen_kind != 0) {
        std::printf("psxzorv: screen-colour model %s\n",
                    p.screen_kind == 1 ? "crt" : p.screen_kind == 2 ? "composite" : "trinitron");
    }
}

}  // namespace

int choose_renderer(const StartupState& state) {
    load_presentation_settings(state);
    if (!choose_backend()) return 1;
    PresentationState& p = presentation_state();
    gpu_init();
    session_internal_resolution();
    read_resolution_overrides();
    const int supersample = display_supersample(nullptr);
    if (p.supersample_off_height == 0 && supersample != 1000) {
        std::printf("psxzorv: supersample %.3gx on the internal-resolution target\n", supersample / 1000.0);
    }
    apply_internal_resolution(match_display_px_h(nullptr));
    apply_render_scale();
    // What a mod's resolution group falls back on, the environment's overrides included.
    p.supersample_default = p.supersample_milli;
    p.dynres_min_default = p.dynres_min;
    read_look_overrides();
    session_host_look();
    psx_host_enh_set_live_applier(host_look_apply_live);
    psx_host_enh_set_resolution_applier(host_resolution_apply_live);
    const int filter = p.texture_filter_override >= 0 ? p.texture_filter_override : p.texture_filter;
    gr_set_texture_filter(filter);
    const PgxpDecision pgxp = arm_pgxp();
    apply_renderer_overrides();
    print_summary(state, pgxp);
    return -1;
}

void rearm_pgxp_for_plugins() {
    if (!pgxp_mod_requested(nullptr, nullptr)) return;
    const PgxpDecision pgxp = arm_pgxp();
    std::printf("psxzorv: geometry correction %s, perspective texturing %s%s (PGXP mod)\n", pgxp.geometry ? "on" : "off",
                pgxp.perspective ? "on" : "off", pgxp.culling ? ", precise culling" : "");
}
