// Live internal-scale change and dynamic resolution: the change itself, the requests that move the
// scale between 1 and the ceiling, the record of changes and the host time ledger.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>

extern "C" {

struct GlDynresStats {
    int32_t current_scale;  // 0 while the renderer is not initialised
    int32_t ceiling;        // 0 while dynamic resolution is off
    int32_t pending;
    uint64_t steps, deferred, refused;
    int32_t last_from, last_to;
    double last_ms, last_prep_ms, last_seed_ms, last_rects_ms, last_wide_ms;
    int32_t rects;
    uint64_t hr_reallocs, wide_reallocs;
};

void gl_renderer_set_dynamic_resolution(int on);
int gl_renderer_dynamic_resolution_ceiling(void);
// Asynchronous request for a level in 1..ceiling; 0 without a ceiling.
int gl_renderer_request_internal_scale(int level);
// Immediate step; 1 when applied or handed to the render thread.
int gl_renderer_step_internal_scale_now(int level);
int gl_renderer_internal_scale_live_capable(void);
// Changes the internal scale now; the scale set, or 0 when the change was refused.
int gl_renderer_set_internal_scale_live(int scale);
void gl_renderer_dynres_stats(GlDynresStats* out);
// Ticks waited for interpolation slots, of render passes, of interpolated presents, of swaps; the
// number of interpolated presents and of swaps.
void gl_renderer_host_ledger(uint64_t out[6]);

}  // extern "C"

// The change on the thread holding the context: 1 done or nothing to do, 0 deferred or refused.
int dyn_apply(int level);
// The present's apply point: applies a pending request.
void dyn_apply_pending(void);
// The render thread's step command: the change with the display values recorded with it.
int dyn_apply_step(int level, int display_disabled, int x, int y, int w, int h);
int dyn_resources(void);
// Redraws the rectangle (x, y, w, h) of `fbo` (pixels at the new scale) from `src`, whose copy of
// it sits at (sx, sy) at the old scale, texel-exactly.
void dyn_rescale_rect(GLuint fbo, GLuint src, int old_s, int new_s, int x, int y, int w, int h, int sx, int sy);
int dyn_record_step(int level);
// Forgets the rebuild resources and the record (renderer shutdown; tests).
void dyn_release_gl(void);
// Tests reset dynamic resolution through it.
void dyn_reset(void);
// 1 while dynamic resolution is on: the host ledger accumulates only then.
int gl_dynres_ledger_on(void);
// Adds `ticks` (performance-counter ticks, or a count) to host total `index` (0..5) while dynamic
// resolution is on; nothing otherwise.
void gl_dynres_ledger_add(int index, uint64_t ticks);
