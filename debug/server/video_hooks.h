// The front end's video settings and dynamic-resolution controller as the video commands reach
// them. The front end registers them at start-up; the debug area cannot call up.
#pragma once

#include <cstddef>
#include <cstdint>

struct DebugVideoHooks {
    // Any pointer may be null.
    void (*dynres_summary)(int* enabled, int* scale, int* floor, int* ceiling);
    // JSON members without braces; the snprintf result.
    int (*dynres_status_json)(char* buffer, size_t size);
    // Forces (level > 0) or releases the controller; the level in force, -1 when disabled.
    int (*dynres_force)(int level);
    // Preset, reference lines, requested scale, high-density window, window and drawable sizes.
    void (*resolution_info)(int32_t* preset, int32_t* reference_lines, int32_t* requested_scale, int32_t* hidpi,
                            int32_t* window_w, int32_t* window_h, int32_t* drawable_w, int32_t* drawable_h);
    // The current settings' internal resolution and supersampling.
    void (*video_current)(int32_t* internal_resolution, int32_t* supersample);
    // The current settings with these two replaced, applied live; the restart bits.
    int (*video_apply)(int32_t internal_resolution, int32_t supersample);
    // The applied internal resolution and supersampling, live-capable and restart-pending flags.
    void (*resolution_applied)(int32_t* internal_resolution, int32_t* supersample, int* live, int* pending);
    // Turns the scanline overlay on or off with a strength in 0..1; reads the current state back.
    void (*set_scanlines)(int on, float strength);
    void (*scanlines)(int* on, float* strength);
    // Native-wide presentation on or off, and its state.
    void (*set_native_wide)(int on);
    int (*native_wide)(void);
    // The display aspect, adaptive or fixed num:den; 1 accepted, 0 refused.
    int (*display_aspect)(unsigned num, unsigned den, int adaptive);
};

// Copies the table (null clears it); a command whose hook is missing answers "not available".
void debug_set_video_hooks(const DebugVideoHooks* hooks);
// The registered table (all null until the front end registers it).
const DebugVideoHooks& debug_video_hooks(void);
