// Temporal frame interpolation settings of the OpenGL renderer: on or off with its rates, the blend
// mode, suspension, the source, whether it paces presents, and its diagnostics.
#pragma once

#include <cstdint>

extern "C" {

// On only with 1 <= guest <= 1000 and guest <= present <= 1000 (present: the given rate when above 0,
// else the refresh; never below the guest rate). Mode 0 linear, 1 change-adaptive, 2 hold (in-between
// frames from render passes). Logs the outcome; returns the log write's result.
int gl_renderer_set_interpolation(int enabled, int mode, double display_hz, double present_hz, double guest_hz);
void gl_renderer_set_interpolation_blend(int mode);
void gl_renderer_set_interpolation_suspended(int suspended);
// 1 follows guest frame flips; anything else every vblank.
void gl_renderer_set_interpolation_source(int source);
// 1 while interpolation paces presents: a context, on, not suspended, no OpenXR session.
int gl_renderer_interpolation_owns_cadence(void);
void gl_renderer_interpolation_diag(int32_t* enabled, int32_t* suspended, uint32_t* captured, double* display_hz,
                                    double* present_hz, uint64_t* interpolated_presents);
void gl_renderer_interpolation_source_diag(int32_t* flip_aware, int32_t* flip_interval, uint64_t* frames_captured,
                                           uint64_t* stale_presents);

}  // extern "C"

struct GlInterpolationSettings {
    int enabled = 0;
    int change_adaptive = 0;
    int hold_mode = 0;
    int suspended = 0;
    int flip_aware = 0;
    double display_hz = 0.0;
    double present_hz = 0.0;
    double guest_hz = 0.0;
    int diag = 0;
    int openxr_seen = 0;
};
const GlInterpolationSettings& gl_interpolation_settings(void);
// Tests reset the interpolation settings through it.
void gl_interpolation_reset(void);
