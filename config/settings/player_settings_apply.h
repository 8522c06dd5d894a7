// The player's values of the game settings laid over the title's run values before a game run.
#pragma once

#include <cstdint>
#include <string>

#include "config/settings/user_settings.h"

// The run values the front end hands to the renderer, GPU, PGXP set-up, frame loop and input code.
// Start-up fills them from game.toml; the player's values then replace the title's.
struct PlayerSettingsRunValues {
    int32_t post_aa_mode = 0;
    float bloom = 0.0f;
    std::string post_shader;
    int32_t supersample_milli = 1000;
    float pgxp_tolerance = 0.5f;
    bool pgxp_tolerance_from_player = false;
    bool pgxp_position_fallback = true;
    bool pgxp_position_fallback_from_player = false;
    bool pgxp_preserve_projection = false;
    bool pgxp_depth_buffer = false;
    bool fmv_chroma_smoothing = false;
    bool fmv_crop_to_picture = false;
    int32_t texture_lod = 0;
    int32_t anisotropic_filtering = 1;
    bool accurate_blending = true;
    int32_t dithering = 1;
    bool pgxp_color_correction = false;
    int32_t pgxp_seam = 0;
    float pgxp_depth_threshold = 4096.0f;
    bool texture_window_batching = true;
    int32_t frame_generation_method = 0;
    int32_t dynamic_resolution_min = 720;
    int32_t match_display_max_lines = 0;
    int32_t supersample_disable_at_lines = 0;
    bool geometry_correction = false;
    bool geometry_correction_from_player = false;
    bool perspective_texturing = false;
    bool perspective_texturing_from_player = false;
    int32_t anti_deadzone = 0;
    bool jogcon_force_feedback_invert = false;
    bool select_shortcuts = true;
    // The title's select-shortcut flag, copied before the first apply: off keeps the shortcuts off.
    bool select_shortcuts_gate = true;
    double fov_scale = 1.0;
    double mouse_sensitivity = 1.0;
    bool low_latency_input = true;
    bool mouse_capture = true;
};

PlayerSettingsRunValues& player_settings_run_values();
// Back to the built-in defaults. Tests start each case from there through it.
void player_settings_run_values_reset();

// Replaces each run value for which `settings` holds a valid player value; keep_intro and
// audio_buffer_ms are written only when the record holds runtime.bios_hle_keep_intro or audio.buffer_ms.
void apply_extra_player_settings(const PSXZorvV4::UserSettings& settings, bool& keep_intro, int32_t& audio_buffer_ms);
