// Internal resolution and the window's first size.
#include "frontend/frame_loop/presenting/video_resolution.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <mutex>

#include "config/settings/resolution_presets.h"
#include "frontend/frame_loop/presenting/dynres_host.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "gpu/backend.h"
#include "gpu/display.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/resolution/gl_dynres.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "mods/runtime/host_enhancements.h"
#include "runtime/env_switch.h"

namespace {

PsxHostVideoSettings s_start_settings{};
bool s_start_taken = false;

// Read by the menu host and the debug server from other threads.
std::mutex s_resolution_lock;
int32_t s_applied_ir = 0;
int32_t s_applied_ss = 1000;
std::atomic<uint8_t> s_live_capable{0};
std::atomic<uint8_t> s_relaunch_pending{0};

constexpr int kMinWindowWidth = 640;
constexpr int64_t kMaxSupersampledLines = 34560;

bool fixed_preset(int code) { return code <= -101 && code >= -132; }

int ceil_div(int64_t a, int64_t b) { return int((a + b - 1) / b); }

int clamp_scale(int scale, int max_scale) { return std::clamp(scale, 1, max_scale < 1 ? 1 : max_scale); }

// Height in pixels of the window's display, else the primary display's; 0 when unknown.
int display_height(SDL_Window* window) {
    SDL_DisplayID display = window ? SDL_GetDisplayForWindow(window) : 0;
    if (display == 0) display = SDL_GetPrimaryDisplay();
    if (display == 0) return 0;
    const SDL_DisplayMode* mode = SDL_GetCurrentDisplayMode(display);
    return mode && mode->h > 0 ? mode->h : 0;  // SDL2 modes carry no pixel density: it is 1
}

// OpenGL with the live scale permitted at start-up and a renderer that can change it.
bool live_capable() {
    const PresentationState& p = presentation_state();
    return p.renderer == GR_BACKEND_OPENGL && p.render_scale_live && gl_renderer_internal_scale_live_capable();
}

// The mods' look requests, group by group; a field of -1 keeps the player's own setting.
void take_look_requests(PresentationState& p) {
    PsxHostEnhRequests r;
    psx_host_enh_requests(&r);
    // Without its group, or with its "default", each choice is the player's own.
    const auto pick = [](int32_t group, int requested, int own) { return group && requested >= 0 ? requested : own; };
    p.screen_kind = pick(r.crt_requested, r.screen_kind, p.screen_kind_default);
    p.scanlines = uint8_t(pick(r.crt_requested, r.scanlines, p.scanlines_default));
    const int strength = pick(r.crt_requested, r.scanline_strength, -1);
    p.scanline_strength = strength >= 0 ? float(strength) / 100.0f : p.scanline_strength_default;
    // The present keeps its own linear scaling.
    p.smoothing = pick(r.image_requested, r.smoothing, -1);
    p.texture_filter = pick(r.image_requested, r.texture_filter, p.texture_filter_default);
    p.fmv_filter = pick(r.image_requested, r.fmv_filter, p.fmv_filter_default);
    // Dithering and antialiasing have rows in the in-game menu too: a mod's value is taken when it
    // changes, so a newer menu choice stands through the changes of other options.
    const auto follow = [](int requested, int& taken, int& value, int session) {
        if (requested == taken) return;
        taken = requested;
        value = requested >= 0 ? requested : session;
    };
    follow(r.image_requested ? r.dithering : -1, p.dithering_requested, p.dithering, p.dithering_default);
    follow(r.post_requested ? r.post_aa : -1, p.aa_mode_requested, p.aa_mode, p.aa_mode_default);
    const int bloom = pick(r.post_requested, r.bloom, -1);
    p.bloom = bloom < 0 ? p.bloom_default : bloom == 1 ? float(r.bloom_strength) / 100.0f : 0.0f;
    const int shader = pick(r.post_requested, r.shader, -1);
    p.post_shader = shader < 0 ? p.post_shader_default : shader == 1 ? r.shader_path : "";
}

struct ResolutionChoice {
    int code, follow, floor, supersample, mod_supersample;
};

// The mods' internal-resolution group over the session defaults. Without a group the session's own
// choice stands: in this build the player's internal resolution comes from the settings, not from
// a mod, so it is not reset to native.
ResolutionChoice mods_resolution_choice(const PresentationState& p) {
    PsxHostEnhRequests r;
    psx_host_enh_requests(&r);
    const int default_follow = p.ir_default == PSXZorvV4::kAutoResolution ? 1 : 0;
    ResolutionChoice c{p.ir_default, default_follow, p.dynres_min_default, p.supersample_default, 0};
    if (!r.resolution_requested) return c;
    if (r.resolution != 0) c.code = r.resolution;
    // The group's match mode: 2 follows the display, 1 does not, 0 leaves it to the code.
    if (r.dynamic_resolution != 0) {
        c.follow = r.dynamic_resolution == 2 ? 1 : 0;
    } else if (r.resolution != 0) {
        c.follow = r.resolution == PSXZorvV4::kAutoResolution ? 1 : 0;
    }
    if (r.resolution_minimum != 0) c.floor = r.resolution_minimum;
    if (r.supersample_milli > 0) c.supersample = r.supersample_milli, c.mod_supersample = 1;
    return c;
}

}  // namespace

extern "C" int video_effective_ir_request(void) {
    const PresentationState& p = presentation_state();
    if (p.ir_env_request != 0) return p.ir_env_request;
    if (const int mod = psx_mod_internal_resolution_request(); mod != 0) return mod;
    return p.ir_configured;
}

extern "C" int psx_ir_parse(const char* text, int32_t* out) {
    if (text == nullptr || out == nullptr) return 0;
    int32_t code = 0;
    if (!PSXZorvV4::resolution_code_from_text(text, true, code)) return 0;
    *out = code;
    return 1;
}

extern "C" const char* psx_ir_label_for(int32_t code) {
    for (const PSXZorvV4::ResolutionPreset& preset : PSXZorvV4::k_psx_ir_presets()) {
        if (preset.code == code) return preset.label.c_str();
    }
    return nullptr;
}

extern "C" int32_t psx_ss_parse_milli(const char* text) {
    if (text == nullptr) return 0;
    const char* p = text;
    int64_t whole = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
        whole = whole * 10 + (*p - '0');
        if (whole > 100) return 0;
    }
    if (digits == 0) return 0;
    int64_t fraction = 0;
    if (*p == '.') {
        ++p;
        int counted = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            if (counted < 3) fraction = fraction * 10 + (*p - '0'), ++counted;
        }
        for (; counted < 3; ++counted) fraction *= 10;
    }
    if (*p == 'x' || *p == 'X') ++p;
    if (*p != '\0') return 0;
    const int64_t milli = whole * 1000 + fraction;
    return milli >= 1000 && milli <= 4000 ? int32_t(milli) : 0;
}

extern "C" int display_supersample(SDL_Window* window) {
    const PresentationState& p = presentation_state();
    if (p.supersample_off_height > 0 && display_height(window) >= p.supersample_off_height) return 1000;
    return p.supersample_milli;
}

extern "C" int match_display_px_h(SDL_Window* window) {
    const int height = display_height(window);
    const int ceiling = presentation_state().match_display_max_lines;
    return ceiling > 0 && height > ceiling ? ceiling : height;
}

void clamp_window_aspect_in(int* width, int* height, int aw, int ah, int usable_w, int usable_h) {
    if (aw <= 0 || ah <= 0) aw = 4, ah = 3;
    int w = *width;
    const int unset_width = std::max(kMinWindowWidth, aw * 480 / ah);
    if (usable_w > 0 && w <= 0 && usable_h <= 0) {
        w = unset_width;  // bounds without a usable height
    } else if (usable_w > 0) {
        if (w <= 0) {
            const int k = usable_h / 360 >= 3 ? usable_h / 360 : 2;
            w = aw * 240 * k / ah;
            w = std::max(w, kMinWindowWidth);
        } else if (w < 641) {
            w = kMinWindowWidth;
        }
        w = std::min(w, usable_w);
        if (usable_h > 0 && int64_t(w) * ah / aw > usable_h) w = int(int64_t(usable_h) * aw / ah);
    } else if (w <= 0) {
        w = unset_width;
    } else {
        w = std::max(w, kMinWindowWidth);
    }
    *width = w;
    *height = int(int64_t(w) * ah / aw);
}

extern "C" void clamp_window_aspect(int* width, int* height, int aw, int ah) {
    SDL_Rect usable{};
    const SDL_DisplayID primary = SDL_GetPrimaryDisplay();
    const bool known = primary != 0 && SDL_GetDisplayUsableBounds(int(primary) - 1, &usable) == 0;
    clamp_window_aspect_in(width, height, aw, ah, known ? usable.w : 0, known ? usable.h : 0);
}

extern "C" void configure_core_gl_context_attributes(void) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

extern "C" int psx_host_enh_render_scale(int code, int native_lines, int display_lines, int max_scale,
                                         int supersample_milli, int match_ceiling, int base_scale,
                                         int mod_supersample) {
    const int e = code == PSXZorvV4::kAutoResolution ? -1 : code;
    if (e == 0 && !mod_supersample) return 1;
    const int base_lines = native_lines > 0 ? native_lines : 240;
    const int64_t s = std::clamp(supersample_milli, 1000, 4000);
    if (mod_supersample && (e == 0 || e == 1 || fixed_preset(e))) {
        const int n = fixed_preset(e) ? -e - 100 : e == 1 ? 1 : std::max(base_scale, 1);
        return clamp_scale(ceil_div(n * s, 1000), max_scale);
    }
    if (fixed_preset(e)) return clamp_scale(-e - 100, max_scale);
    int64_t target = e == -1 ? display_lines : e;
    if (s > 1000 && target > 1) {
        target = target * s > kMaxSupersampledLines * 1000 ? kMaxSupersampledLines : ceil_div(target * s, 1000);
    }
    int scale = clamp_scale(target > base_lines ? ceil_div(target, base_lines) : 1, max_scale);
    if (e == -1 && match_ceiling >= 1) {
        const int limit = clamp_scale(match_ceiling > base_lines ? ceil_div(match_ceiling, base_lines) : 1, max_scale);
        scale = std::min(scale, limit);
    }
    return scale;
}

extern "C" void apply_internal_resolution(int display_lines) {
    PresentationState& p = presentation_state();
    const int code = video_effective_ir_request();
    const int e = code == PSXZorvV4::kAutoResolution ? -1 : code;
    if (e == 0 && !p.mod_supersample) return;
    const int max_scale = gr_backend() == GR_BACKEND_OPENGL ? 32 : 4;
    const int primary_height = display_height(nullptr);
    const int s = p.supersample_off_height > 0 && primary_height >= p.supersample_off_height ? 1000
                                                                                              : p.supersample_milli;
    const int ceiling = e == -1 ? p.match_display_max_lines : 0;
    p.render_scale = psx_host_enh_render_scale(code, p.native_lines, display_lines, max_scale, s, ceiling,
                                               p.base_scale, p.mod_supersample);
}

extern "C" void session_internal_resolution(void) {
    // Before the plugins activate no mod names a resolution group: the session's own request (the
    // settings' internal resolution, 0 for none) stands, and with none the settings' render scale
    // is kept rather than reset to native. A mod's group is applied live once the plugins are on.
    PresentationState& p = presentation_state();
    p.ir_configured = p.ir_default;
    p.ir_follow_display = p.ir_default == PSXZorvV4::kAutoResolution ? 1 : 0;
    p.mod_supersample = 0;
    p.render_scale = p.base_scale;
}

extern "C" void session_host_look(void) {
    // No mod changes the look: the settings' values stand, with PSX_DITHERING over the dithering.
    PresentationState& p = presentation_state();
    if (const char* dithering = env_switch_text("PSX_DITHERING")) p.dithering = std::atoi(dithering);
    if (p.aa_env_override >= 0) p.aa_mode = p.aa_env_override;
    p.texture_filter_default = p.texture_filter;
    p.fmv_filter_default = p.fmv_filter;
    p.dithering_default = p.dithering;
    p.aa_mode_default = p.aa_mode;
    p.screen_kind_default = p.screen_kind;
    p.scanlines_default = p.scanlines;
    p.scanline_strength_default = p.scanline_strength;
    p.bloom_default = p.bloom;
    p.post_shader_default = p.post_shader;
    p.dithering_requested = p.aa_mode_requested = -1;
}

extern "C" void host_look_set_player_choice(int antialiasing, int dithering) {
    PresentationState& p = presentation_state();
    if (antialiasing >= 0) {
        p.aa_mode = p.aa_mode_default = antialiasing;
        gl_renderer_set_post_aa(unsigned(antialiasing));
    }
    if (dithering >= 0) {
        p.dithering = p.dithering_default = dithering;
        gl_renderer_set_dithering(unsigned(dithering));
    }
}

extern "C" int host_resolution_apply_live(void) {
    PresentationState& p = presentation_state();
    if (p.netplay || !live_capable()) return 0;
    const ResolutionChoice c = mods_resolution_choice(p);
    p.dynres_min = c.floor;
    p.mod_supersample = c.mod_supersample;
    return video_resolution_apply_live(c.code, c.follow, c.supersample);
}

extern "C" int host_look_apply_live(void) {
    PresentationState& p = presentation_state();
    take_look_requests(p);
    gl_renderer_set_scanlines(p.scanlines, p.scanline_strength);
    // The scanline hot key toggles from what is shown now.
    psx_video_set_scanlines(p.scanlines, p.scanline_strength);
    gpu_set_screen_kind(p.screen_kind);
    frame_set_texture_filter(p.smoothing != 0 ? 1 : 0);
    if (p.texture_filter_override < 0) gr_set_texture_filter(p.texture_filter);
    gl_renderer_set_fmv_filter(unsigned(p.fmv_filter));
    gl_renderer_set_dithering(unsigned(p.dithering));
    gl_renderer_set_post_aa(unsigned(p.aa_mode));
    gl_renderer_set_bloom(p.bloom);
    gl_renderer_set_post_shader(p.post_shader.c_str());
    return 1;
}

extern "C" void psx_video_current(PsxHostVideoSettings* out) {
    if (out == nullptr) return;
    const PresentationState& p = presentation_state();
    out->fullscreen = p.window_mode;
    out->frame_generation = p.frame_generation;
    out->renderer = p.renderer;
    out->internal_resolution = p.ir_follow_display ? PSXZorvV4::kAutoResolution : p.ir_configured;
    out->render_scale = s_start_taken ? s_start_settings.render_scale : p.render_scale;
    out->render_thread = p.render_thread ? 1 : 0;
    out->present_thread = p.present_thread ? 1 : 0;
    out->supersampling = p.supersample_milli;
    out->vsync = present_vsync_setting();
    s_live_capable = live_capable() ? 1 : 0;
    if (!s_start_taken) {
        s_start_settings = *out;
        s_start_taken = true;
        const std::lock_guard<std::mutex> lock(s_resolution_lock);
        s_applied_ir = out->internal_resolution;
        s_applied_ss = out->supersampling;
    }
}

extern "C" void psx_video_resolution_applied(int32_t* ir, int32_t* ss, int* live, int* pending) {
    {
        const std::lock_guard<std::mutex> lock(s_resolution_lock);
        if (ir) *ir = s_applied_ir;
        if (ss) *ss = s_applied_ss;
    }
    if (live) *live = s_live_capable;
    if (pending) *pending = s_relaunch_pending;
}

extern "C" int video_resolution_apply_live(int32_t code, int follow, int32_t supersample) {
    PresentationState& p = presentation_state();
    const int previous_follow = p.ir_follow_display;
    p.ir_follow_display = follow ? 1 : 0;
    p.ir_configured = code;
    if (supersample >= 1000 && supersample <= 4000) p.supersample_milli = supersample;
    const int old_scale = p.render_scale;
    s_live_capable = live_capable() ? 1 : 0;
    int taken = 0;
    if (s_live_capable) {
        if (p.ir_env_request == 0 && psx_mod_internal_resolution_request() == 0 && code == 0)
            p.render_scale = p.base_scale;
        apply_internal_resolution(match_display_px_h(frame_window_get()));
        taken = gl_renderer_set_internal_scale_live(p.render_scale);
    }
    if (taken == 0) {
        p.render_scale = old_scale;
        s_relaunch_pending = 1;
        std::printf("psxzorv: internal resolution change needs a relaunch (live change unavailable)\n");
        return 0;
    }
    std::printf("psxzorv: internal scale %dx (live)\n", taken);
    p.render_scale = taken;
    {
        const std::lock_guard<std::mutex> lock(s_resolution_lock);
        s_applied_ir = follow ? PSXZorvV4::kAutoResolution : code;
        s_applied_ss = p.supersample_milli;
    }
    s_relaunch_pending = 0;
    dynres_setup();
    const int wanted = p.dynres >= 0 ? p.dynres : p.ir_follow_display;
    if (wanted) {
        if (!(previous_follow && dynres_host().enabled)) {
            gl_renderer_set_dynamic_resolution(1);
            dynres_setup();
            if (!dynres_host().enabled && gl_renderer_dynamic_resolution_ceiling() > 1) dynres_host().enabled = 1;
        }
    } else {
        gl_renderer_set_dynamic_resolution(0);
        dynres_host().enabled = 0;
    }
    return 1;
}

extern "C" int psx_video_apply_live(const PsxHostVideoSettings* s) {
    if (s == nullptr) return 0;
    PresentationState& p = presentation_state();
    PsxHostVideoSettings c{};
    psx_video_current(&c);
    const int live = psx_host_video_live_changes(&c, s);
    const bool resolution_differs = (live & PSX_VIDEO_LIVE_RESOLUTION) != 0;
    if ((live & PSX_VIDEO_LIVE_FULLSCREEN) != 0 &&
        psx_window_fullscreen_set(frame_window_get(), nullptr, s->fullscreen) == 0) {
        p.window_mode = s->fullscreen;
        if (s->fullscreen >= 1) frame_set_fullscreen_mode(s->fullscreen);
        apply_present_cadence();
        log_present_cadence();
    }
    if ((live & PSX_VIDEO_LIVE_VSYNC) != 0 && s->vsync >= -1 && s->vsync <= 2) {
        present_set_vsync_setting(s->vsync);
        apply_present_cadence();
        log_present_cadence();
    }
    const bool other_live = (live & (PSX_VIDEO_LIVE_FRAME_GENERATION | PSX_VIDEO_LIVE_RESOLUTION)) != 0;
    if (!p.netplay) {
        if (resolution_differs) {
            int32_t code = c.internal_resolution == PSXZorvV4::kAutoResolution ? p.ir_configured : c.internal_resolution;
            int follow = p.ir_follow_display;
            if (s->internal_resolution != 0 && s->internal_resolution != c.internal_resolution) {
                code = s->internal_resolution;
                follow = code == PSXZorvV4::kAutoResolution ? 1 : 0;
            }
            video_resolution_apply_live(code, follow, s->supersampling);
        }
        if ((live & PSX_VIDEO_LIVE_FRAME_GENERATION) != 0 && p.renderer == GR_BACKEND_OPENGL) {
            if (s->frame_generation != 0) gl_renderer_set_frame_generation_method(p.frame_generation_method);
            gl_renderer_set_frame_generation(s->frame_generation != 0 ? 1 : 0);
            p.frame_generation = gl_renderer_frame_generation();
        }
    }
    PsxHostVideoSettings b = s_start_settings;
    psx_video_resolution_applied(&b.internal_resolution, &b.supersampling, nullptr, nullptr);
    // Against the start settings carrying the resolution applied now: a requested resolution that
    // did not apply live waits for a restart like the renderer, scale and threads.
    int bits = psx_host_video_restart_bits_backend(&b, s, 0);
    if (p.netplay && other_live) bits |= 8;
    return bits;
}

extern "C" void psx_video_start_settings(PsxHostVideoSettings* out) {
    if (out != nullptr && s_start_taken) *out = s_start_settings;
}

extern "C" void video_resolution_reset(void) {
    s_start_settings = PsxHostVideoSettings{};
    s_start_taken = false;
    {
        const std::lock_guard<std::mutex> lock(s_resolution_lock);
        s_applied_ir = 0;
        s_applied_ss = 1000;
    }
    s_live_capable = 0;
    s_relaunch_pending = 0;
}
