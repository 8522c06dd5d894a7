// Render transactions of the OpenGL renderer: guest drawing run again inside one VRAM rectangle,
// its picture taken, and every VRAM image and piece of renderer bookkeeping put back afterwards.
#pragma once

#include <cstdint>

extern "C" {

// Filled by every begin.
struct GlPassBeginDiag {
    const char* reason;    // null after a successful begin
    const char* resource;  // the surface being made when a GL step failed
    int32_t status;
    uint32_t fbo_status, gl_error_before, gl_error;
    int32_t active, open_gen, generation, valid, promoted;
    int32_t hr_scale, out_scale, source_path, wide;
    int32_t requested_w, requested_h, capture_w, capture_h;
    int32_t generation_rect[4];
};

struct GlPassPlanDiag {
    uint64_t plans, frame, zero_credit_refusals;
    double idle_ms, present_ms, prior_pass_ms, present_reserve_ms, spare_ms, frame_ms, cost_ms, budget_ms;
    uint32_t wanted, planned;
};

struct GlPassDiag {
    uint64_t promotions, pass_presents, blended_presents, expired, unmatched_flips, early_presents, cost_us,
        frame_images, late_presents, cost_rewarms;
};

// Availability codes: 0 available, 1 not possible now (no context, surface or a 24-bit display),
// 2 refused by configuration, 6 not yet possible (no interpolation capture). Kinds: 0 render pass,
// 1 stereo eye, 2 local view, 3 local pair view.
int gl_renderer_pass_unavailable(void);
int gl_renderer_pass_ready(void);
int gl_renderer_stereo_unavailable(void);
int gl_renderer_local_view_unavailable(void);
int gl_renderer_local_pair_unavailable(void);
// Non-zero refuses every following pass; 0 ends that. PSX_RENDER_PASS_REFUSE sets it at the first
// availability check.
void gl_renderer_pass_force_refuse(int on);

// Opens a transaction over the rectangle: 1 opened, 0 refused (the reason in the diagnostics).
// open_generation starts a new generation of pictures (the first pass after a plan).
int gl_renderer_pass_begin(int x, int y, int w, int h, int open_generation, uint32_t period_vblanks,
                           int reuse_backup);
// Adds the drawn picture at the phase to the open generation (not for phase 0 or a failed pass) and
// restores.
void gl_renderer_pass_end(uint32_t alpha_q16, int ok);
int gl_renderer_local_view_begin(int x, int y, int w, int h);
// An eye of a stereo pair (kind 1) or a view of a local pair, grid or triple (kind 3).
int gl_renderer_stereo_begin(int x, int y, int w, int h, int reuse_backup);
int gl_renderer_local_pair_begin(int x, int y, int w, int h, int reuse_backup);
// Captures the eye's or view's picture (view 0..3) into the staging record when ok, and restores:
// 1 when ok was 0 or the view was captured; 0 when it could not be (0 also with none open).
int gl_renderer_stereo_end(uint32_t view, int ok);
// Restores; keep leaves the drawn colour in the scaled surface. 1 when a transaction was closed.
int gl_renderer_local_view_end(int keep);

void gl_renderer_pass_begin_diag(GlPassBeginDiag* out);

// Plans the passes of the coming guest frame (period and lead in vblanks): the number of 16.16
// phases written; *wanted (may be null) gets how many would have been wanted.
int gl_renderer_pass_plan(uint32_t period_vblanks, uint32_t offset_vblanks, int32_t* phases, uint32_t capacity,
                          uint32_t* wanted);
// The measured cost of one pass in performance-counter ticks.
void gl_renderer_pass_note_cost(uint64_t ticks);
// Shows the pass-generated frames due now, between real frames.
void gl_renderer_pass_service_presents(void);
GlPassPlanDiag* gl_renderer_pass_plan_diag(GlPassPlanDiag* out);
void gl_renderer_pass_diag(GlPassDiag* out);
// Pictures held in the three generations; *bytes (may be null) gets their size.
int gl_renderer_pass_image_textures(uint64_t* bytes);
// Writes outside the rectangle that could not be journaled.
uint32_t gl_renderer_pass_leaks(void);
// The last verification: 1 VRAM equal to the state before the begin, 0 different.
int gl_renderer_pass_verify_vram(void);
uint64_t gl_renderer_pass_journaled(void);
uint64_t gl_renderer_pass_backups_reused(void);

}  // extern "C"

// The write guard of VRAM fills, copies, pokes and uploads while a transaction is open: a write
// outside the rectangle is journaled first (0, go ahead) or refused (1) and counted as a leak.
int pass_refuse_write(const char* what, int x, int y, int w, int h);
// Both serve only the stereo transactions that code modules open.
// Stereo capture: stores the rectangle of an eye or view transaction in the staging record; copies
// its picture from the scaled surface (framebuffer, rectangle at scale S) into the staging record's
// view image, 1 captured.
void stereo_stage_rect(int x, int y, int w, int h);
int stereo_capture_view(uint32_t view, uint32_t source_fbo, int x, int y, int w, int h, int scale);
void stereo_release_gl(void);
// The context is going, or the internal scale changes: backups must be taken afresh.
void gl_render_pass_release_gl(void);
void gl_render_pass_invalidate_backups(void);
// The context is going: the cost model and the totals between plans start afresh.
void gl_render_pass_plan_reset(void);
// Read by gl_renderer_pass_note_cost, which mod render passes call.
// 1 when the last begin or its pass made a surface or picture (the pass's cost is then not typical).
int gl_render_pass_allocated_since_begin(void);
