// Presentation state of the run: the renderer choice, the render scale and the look, set at start
// and read by the frame loop.
#pragma once

#include <cstdint>
#include <string>

struct PresentationState {
    int renderer = 0;  // selection: 0 software, 1 OpenGL, 2 Vulkan
    int headless = 0;
    int hidden_opengl = 0;
    int hidden_window = 0;
    int netplay = 0;  // this run is a netplay run
    int software_authority = 0;  // netplay: the software rasteriser's VRAM is the authority
    int dual_raster = 0;
    int netplay_forced = 0;  // the netplay software-GPU switch completed
    uint8_t cpu_present = 0;  // frames come from the CPU's copy of VRAM (PSX_GL_FORCE_CPU_PRESENT, netplay)
    int opengl_fallback = 0;
    int forced_software = 0;
    uint8_t high_pixel_density = 0;
    uint8_t opengl_ready = 0;
    uint8_t vulkan_ready = 0;

    // Internal resolution: codes as psx_ir_parse gives them, 0 = none.
    int ir_env_request = 0;
    int ir_configured = 0;
    int ir_follow_display = 0;
    int ir_default = 0;  // the session default the settings gave
    int dynres_min = 0;
    int dynres_min_default = 0;  // the session's floor before any mod asked for one
    int mod_supersample = 0;
    int supersample_milli = 1000;
    int supersample_default = 1000;  // the session's supersampling before any mod asked for one
    int supersample_off_height = 0;  // display height at which supersampling stops; 0 never
    int match_display_max_lines = 0;
    int native_lines = 240;
    int reference_lines = 240;

    int render_scale = 1;            // integer internal scale in use
    int render_scale_requested = 1;  // what the settings and display asked for
    int base_scale = 1;              // what the start-up configuration gave
    uint8_t render_scale_live = 0;
    int dynres = -1;  // -1 unset, 0 off, 1 on
    int dynres_default = 0;

    int aa_mode = 0;  // 0 off, 1 fxaa, 2 fxaa_hq
    int aa_env_override = -1;  // PSX_AA_MODE, -1 when not given
    int aa_mode_default = 0;     // the player's own: what a post group's "default" returns to
    int aa_mode_requested = -1;  // the mods' antialiasing last taken, -1 none
    uint8_t antialiasing = 0;
    float bloom = 0.0f;
    std::string post_shader;
    float bloom_default = 0.0f;       // the player's own: what a post group's "default" returns to
    std::string post_shader_default;
    int smoothing = -1;  // the window scaling: 1 smooth (linear), 0 sharp (nearest), -1 the present's own
    int texture_filter = 0;
    int texture_filter_override = -1;  // a mod's, 0 or more wins
    int fmv_filter = 0;
    int dithering = 1;
    // The session's look before any mod asked for one (the dithering the in-game menu chose since):
    // what an image group's "default" returns to.
    int texture_filter_default = 0;
    int fmv_filter_default = 0;
    int dithering_default = 1;
    int dithering_requested = -1;  // the mods' dithering last taken, -1 none

    int pgxp_depth = 0;
    int pgxp_color = 0;
    int pgxp_seam = 0;
    float pgxp_depth_threshold = 4096.0f;
    int fmv_chroma = 0;
    int fmv_crop = 0;
    int texture_lod = 0;
    int anisotropy = 1;
    int accurate_blending = 1;
    int render_thread = 0;
    int present_thread = 0;
    int present_thread_slots = 3;
    int render_thread_frames = 2;
    int frame_generation = 0;
    int frame_generation_method = 0;  // 0 redraw, 1 reprojection
    uint8_t scanlines = 0;
    float scanline_strength = 0.5f;
    int aspect_w = 4;
    int aspect_h = 3;
    uint8_t widescreen_active = 0;
    int screen_kind = 0;  // 0 none, 1 crt, 2 composite, 3 trinitron
    // The player's own: what a CRT group's "default" returns to.
    uint8_t scanlines_default = 0;
    float scanline_strength_default = 0.5f;
    int screen_kind_default = 0;

    int window_width = 0;  // 0: chosen from the display
    int window_mode = 0;   // 0 windowed, 1 desktop fullscreen, 2 exclusive fullscreen
    int logical_width = 0;
};

PresentationState& presentation_state();
// Back to the defaults above (a new run, tests).
void presentation_state_reset();
