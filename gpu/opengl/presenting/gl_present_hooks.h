// What the OpenGL presenter asks of the front end: screenshot requests and their PNG files, the
// overlay images and who owns the present cadence. The front end installs them; absent ones answer
// "nothing".
#pragma once

#include <cstdint>

struct GlPresentHooks {
    // A pending screenshot request: 1 with its path (inside the screenshots folder) in `path`.
    int (*shot_take)(char* path, int size);
    void (*shot_done)(int ok);
    // 1 when the pending screenshot is the player's: the picture without anything drawn over it.
    int (*shot_picture_pending)(void);
    // Writes top-down RGB rows as a PNG when `path` lies inside the screenshots folder; 1 written.
    int (*shot_write)(const char* path, const uint8_t* rgb, int width, int height);
    // 1 while overlays need presents, or while vsync or interpolation paces the presents.
    int (*present_forced)(void);
    // The current BGRA image of an overlay (0 on-screen messages, 1 volume, 2 recording badge,
    // 3 rewind strip, 4 host menu): 1 with its pixels and size, 0 when it is not showing.
    int (*overlay_image)(int which, const uint32_t** pixels, int* width, int* height);
    // The rewind strip's slide-in position, 0 hidden .. 1 fully shown.
    float (*rewind_slide)(void);
    // Told after each present that overlays were shown.
    void (*present_done)(void);
    // Publishes the present geometry for other threads (renderer code, internal scale, source
    // size, window size, viewport size).
    void (*telemetry_compose)(uint32_t kind, uint32_t scale, uint32_t w, uint32_t h, uint32_t out_w, uint32_t out_h,
                              uint32_t a, uint32_t b);
    // The frame loop's interpolation schedule: begins a source interval (1 begun), yields its output
    // times with their blend fractions, its end, and forgets it.
    int (*interp_schedule_begin)(uint64_t now, uint64_t frequency, double guest_hz, double present_hz,
                                 double blend_start, double blend_end);
    int (*interp_schedule_next)(uint64_t now, uint64_t* time, float* fraction);
    uint64_t (*interp_schedule_end)(void);
    void (*interp_schedule_reset)(void);
    // For render passes: the next output time due by now (up to `horizon`), taking it, and the
    // schedule's next output time, output period and source-phase end (1 while a schedule runs).
    int (*interp_schedule_due)(uint64_t now, uint64_t* time, double horizon);
    void (*interp_schedule_consume)(void);
    int (*interp_schedule_times)(double* next_output, double* output_period, double* phase_end);
    // The frame loop's flip tracker of the flip-aware source: counts a vblank (flipped: it shows a
    // new guest frame) with the display phase of this and the next vblank (0..1), its current
    // interval in vblanks, and its reset.
    uint32_t (*interp_flip_vblank)(int flipped, float* phase, float* next_phase);
    uint32_t (*interp_flip_interval)(void);
    void (*interp_flip_reset)(void);
    // Stamps the frame's latency record: 2 swap begin, 3 swap end.
    void (*latency_mark)(uint32_t mark);
};

void gl_present_set_hooks(const GlPresentHooks* hooks);
const GlPresentHooks& gl_present_hooks(void);
// The end of an interpolated present: the present record of kind 4 (post-processing without the
// scene surfaces), the overlays and the swap.
void gl_present_finish_interpolated(int source_w, int source_h, int x, int y, int w, int h);
// Copies the window's picture as the hold frame (kind 1), before the overlays are drawn.
void hold_capture_drawable(void);
// Draws the overlay images, then the HUD and host overlay callbacks with the window size in
// pixels, serves screenshots and swaps.
void gl_swap_with_osd(void);
// The screenshots of the picture in the window's back buffer (window size in pixels).
void gl_present_serve_screenshots(int window_w, int window_h);
// A generated frame: the display area (x, y, w, h in VRAM units) of a scaled VRAM surface
// (`columns` units wide, `scale` texels per unit) fitted into the window with the bezel and
// post-processing, then the overlays and the swap. Leaves the present's skip state alone.
void gl_present_generated(unsigned int texture, int columns, int scale, int x, int y, int w, int h, int smooth,
                          int force_43);
// A generated wide frame: rows [y, y + h) of a wide surface (`width` units wide, made at
// `surface_scale`, drawn at the internal scale) fitted into the window as the wide present fits
// it, with post-processing, then the overlays and the swap.
void gl_present_generated_wide(unsigned int texture, int width, int surface_scale, int y, int h, int smooth);

enum { kOverlayMessages = 0, kOverlayVolume = 1, kOverlayRecording = 2, kOverlayRewind = 3, kOverlayHostMenu = 4 };

// The screenshot burst settings, as PSX_PRESENT_SHOT_BURST (frames, 0..240) and
// PSX_PRESENT_SHOT_GENERATED give them; the presenter reads those once on its first screenshot.
void gl_present_burst_configure(const char* burst, const char* generated);
// The present probe, as PSX_GL_PRESENT_PROBE gives it (on when it begins with '1'); the presenter
// reads that once on its first present.
void gl_present_probe_configure(const char* probe);
