// Temporal interpolation: the captured frames, the blend phase, the schedule, flip tracking and the
// hold picture.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>

struct GlInterpHistoryDiag {
    uint32_t captured;              // frames held for blending
    uint64_t interpolated_presents;
    int32_t flip_interval;          // current guest flip interval in vblanks
    uint64_t frames_captured;       // frames ever captured into the history
    uint64_t stale_presents;        // presents whose guest frame was not new (flip-aware source)
};

// Forgets every captured frame, the schedule, the flip tracking and the pass-generated frame slots.
void interp_history_reset(void);
GlInterpHistoryDiag interp_history_diag(void);
// The context is going: its objects are forgotten and the history starts again.
void interp_release_gl(void);

// The picture's rectangle in a window: 4:3, or the display aspect, fitted and centred.
struct InterpFit {
    int x, y, w, h;
};
InterpFit interp_fit(int window_w, int window_h, int four3);
// Counts one vblank of the flip tracker (fresh: it shows a new guest frame) and gives its share of
// the blend within the guest frame.
void interp_flip_vblank(int fresh, double* start, double* end);

// Captures the rectangle (display units of the framebuffer, which holds it at `scale`; `wide`: the
// framebuffer is a wide surface, else the VRAM picture): 0 nothing captured (off, suspended, XR
// session, empty), 1 the vblank brought no new guest frame (flip-aware source), 2 captured.
int interp_capture(GLuint framebuffer, int scale, int x, int y, int w, int h, int linear, int four3, int wide,
                   int key, int stamp_a, int stamp_b, int force);
// The captures held: their number and size, the key, flip stamps and display size of the last, and
// its source path (0 the VRAM picture, 1 a wide surface).
struct InterpCaptureInfo {
    int count, cap_w, cap_h, key, stamp_a, stamp_b, disp_w, disp_h, wide;
};
InterpCaptureInfo interp_capture_info(void);
// Running totals of the interpolated presents: ticks waited for output slots, milliseconds of
// present work and the moving average of one present, source intervals begun.
struct InterpTotals {
    uint64_t waited;
    double present_ms_total, present_ms_avg;
    uint64_t phases;
};
// Read by gl_renderer_pass_plan, which mod render-pass plans call.
InterpTotals interp_totals(void);
// Mode 2 publishes the current capture as the hold picture; any other mode copies the rectangle
// (as for the capture).
void hold_publish_interpolated(int mode, GLuint framebuffer, int scale, int x, int y, int w, int h, int four3,
                               int linear);
// Presents the blend of two captures at `fraction`; 0 when nothing was presented.
int interp_present_pair(float fraction, GLuint previous, GLuint current, int blend_mode);
// Presents every output picture due in the source interval that starts now.
void interp_present_source_interval(void);
