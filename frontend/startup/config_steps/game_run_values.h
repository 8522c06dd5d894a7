// The run values that game.toml and settings.toml give the later start-up steps and the game run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/game_toml/runtime_defaults/runtime_config.h"

// What session_host_look applies at start and host_look_apply_live while the game runs.
struct HostLookValues {
    bool spu_hq = false;
    int32_t crt_filter = 0;
    bool scanlines = false;
    int32_t scanline_strength = 50;  // hundredths
    bool antialiasing = true;
    int32_t antialiasing_mode = 0;
    float bloom = 0.0f;
    std::string post_shader;
    int32_t texture_filtering = 0;
    int32_t fmv_filter = 0;
    int32_t dithering = 1;
};

// Pad codes of the hotkeys: 0 off, 1..26 Select plus a button, 100..111 Select plus an axis
// direction, 1000 plus a button mask for a chord.
struct HotkeyPadValues {
    int32_t rewind_pad = 1272;
    int32_t save_state_menu_pad = 2040;
    int32_t fast_forward_pad = 1528;
    int32_t fast_forward_toggle_pad = 0;
    double fast_forward_speed = 4.0;
    bool fast_forward_toggle = false;
    bool select_shortcuts = true;  // the Select-button chords are the defaults
    int32_t direct_action = -1;    // the hotkey the title's direct shortcut takes over, -1 none
    int32_t direct_button = -1;
};

// Values without game.toml are the ones given here.
struct GameRunValues {
    // identity
    std::string title_name;
    std::string title_id;
    std::string region;
    int32_t players = 1;
    uint32_t program_entry = 0;
    std::string exe_path;
    uint32_t load_address = 0;
    bool offers_vulkan = false;

    // runtime table
    std::string window_title = "Quarrelmoor, The";
    uint16_t debug_port = 4370;
    bool fast_loading_optout = false;
    bool turbo_audio_sink = false;
    std::string language = "en";
    std::vector<PSXZorvV4::RuntimeConfig::LanguageOption> languages;

    // presentation
    uint32_t supersampling = 1;
    uint32_t depth24_trailing_margin = 8;
    bool depth24_trailing_margin_set = false;
    int32_t internal_resolution = 0;
    bool dynamic_resolution = false;
    uint32_t resolution_reference_lines = 240;
    int32_t window_width = 0;  // 0: the renderer's default
    bool pgxp_cpu_mode = false;
    bool pgxp_tolerance_set = false;
    bool pgxp_position_fallback_set = false;
    bool pgxp_mod_only = false;
    int32_t renderer = 1;
    float scanline_strength = 0.5f;
    int32_t aspect_width = 4;
    int32_t aspect_height = 3;
    bool low_latency_input = true;
    bool render_thread = false;
    bool offer_render_pipeline = true;
    bool offer_frame_interpolation = true;
    bool quick_controls = false;
    bool frame_generation = false;
    bool present_thread = false;
    int32_t vsync = 1;
    bool frame_interpolation = false;
    int32_t frame_interpolation_fps = 0;
    int32_t fullscreen = -1;  // -1: no request
    bool forced_cpu_present = false;
    HostLookValues host_look;

    // local viewport and widescreen
    bool local_viewport_split = false;
    int32_t local_viewport_aspect = 0;  // 1 16:9, 2 21:9, 3 adaptive, 4 fixed, 0 none
    bool local_viewport_projection = false;
    bool hud_sprt_squash = false;
    uint32_t sprite_anchor_addr = 0;
    bool auto_ui_proportional = false;  // the title's HUD size choice
    bool native_wide = true;

    // FMV skip
    bool fmv_skip = false;
    uint32_t fmv_skip_total_table = 0;
    uint32_t fmv_skip_movie_id = 0;
    uint32_t fmv_skip_end_total = 0;
    bool fmv_skip_no_xa = false;
    uint32_t fmv_skip_no_xa_hold = 4;

    // controllers
    std::string player_device = "keyboard";
    std::string player2_device = "none";  // drives port 2's digital pad
    int32_t pad_mode = 1;  // 1 analog, 2 digital
    bool lock_mode = false;
    bool lock_device = false;
    int32_t p1_deadzone = 3277;
    int32_t deadzone = -1;  // -1: no global dead zone
    bool multitap = true;
    bool multitap_analog = true;
    bool multitap_analog_locked_off = false;
    bool jogcon_force_feedback = false;
    bool mouse_sensitivity_set = false;
    bool mouse_capture_set = false;
    HotkeyPadValues hotkeys;

    // BIOS
    bool fast_boot = false;
    bool bios_hle = false;
    bool openbios = true;

    // launcher record
    std::string player_name;
    std::string lobby_url;
    int32_t selected_disc = 1;
};

GameRunValues& game_run_values();
// Back to the values without game.toml (start-up, and tests).
void game_run_values_reset();
