// The OpenGL render thread: start and stop, the acquire prologue, the frame boundary, the ring's
// executor and its status report; the deferred VRAM read-back.
#pragma once

#include <cstdint>

#include "gpu/opengl/render_thread/render_ring.h"

// Ring operations of the renderer.
enum RenderCommandOp : uint16_t {
    kOpSetSemiTransparency = 1,
    kOpSetMaskBits = 2,
    kOpSetTextureWindow = 3,
    kOpSetColorModulation = 4,
    kOpSetPreciseTriangle = 5,
    kOpSetPerspectiveTriangle = 6,
    kOpFillRect = 7,
    kOpCopyRect = 8,
    kOpDrawFlatTriangle = 9,
    kOpDrawGouraudTriangle = 10,
    kOpDrawTexturedTriangle = 11,
    kOpDrawShadedTexturedTriangle = 12,
    kOpDrawFlatRect = 13,
    kOpDrawTexturedRect = 14,
    kOpDrawTexturedRectScaled = 15,
    kOpDrawLine = 16,
    kOpDrawShadedLine = 17,
    kOpVramWrite = 18,
    kOpVramTransferIn = 19,
    kOpSetDrawArea = 20,
    kOpSetDrawOffset = 21,
    kOpWideConfigure = 22,
    kOpWideSetView = 23,
    kOpWideSetTarget = 24,
    kOpWideDisableTarget = 25,
    kOpWideClear = 26,
    kOpWideClearMargins = 27,
    kOpProjected = 28,
    kOpWideTriangleRecovery = 29,
    kOpInterpolationSuspended = 30,
    kOpPresentVram = 31,
    kOpPresentWide = 32,
    kOpBackdropMode = 33,
    kOpFboPeek = 34,
    kOpNothing = 35,
    kOpScaleStep = 36,
    kOpFrameGenMarker = 37,
    kOpFrameGenSource = 38,
    kOpSetDepthTriangle = 39,
    kOpHdTextureNote = 40,
    kOpSetDither = 41,
    kOpWideFeedbackRect = 42,
    kOpVramCopyBack = 43,
    kOpSetSkipField = 44,
};

extern "C" {

// 1 when the render thread runs (also when it already ran), 0 refused; frames in flight 1..8.
int gl_renderer_render_thread_start(int max_frames);
int gl_renderer_render_thread_active(void);
// Once per presented guest frame on the emulation thread: hands the context back or ends the frame.
void gl_renderer_render_thread_frame_boundary(void);
// The acquire prologue for other areas about to touch renderer state or VRAM.
void gl_renderer_render_thread_sync(const char* reason);
void gl_rth_acquire(const char* reason);
void gl_rth_ctx(void* user, int32_t flag);
void gl_rth_exec(void* user, const RenderCommandHeader* header, const void* payload);
// "\"active\":..." without braces; the snprintf length.
int gl_renderer_render_thread_json(char* buffer, int size);
uint64_t gl_renderer_wide_triangle_recovery_count(void);
// 1 when the context's vendor string names NVIDIA (read when the context was made).
int gl_renderer_vendor_is_nvidia(void);
// The VRAM area (x, y, w, h) into `dst` (rows of w pixels). While recording the read happens on the
// render thread and this returns once it is written; 1 done, 0 refused.
int gl_renderer_fbo_peek_deferred(int x, int y, int w, int h, uint16_t* dst);
// Cost measurement of real frames on the render thread, switched by the frame loop; the six
// counters (frames, total ns, processor ns, GPU ns, GPU-timed frames, dropped) into `out`.
void gl_renderer_render_thread_measure(int on);
uint64_t* gl_renderer_render_thread_costs(uint64_t* out);

}  // extern "C"

// The guest-late flag: set by the frame boundary when frame generation's pacer finds the guest frame
// late, lowered by a boundary with frame generation off; taken (read and cleared) by the
// frame-generation present step on the render thread.
int rth_guest_late_take(void);
// Executes one ring record with its backdrop tag as the executor does (frame generation replays its
// captured records through it).
void rth_execute(uint16_t op, uint16_t sub, const void* payload, uint32_t length);

// Present records on the render thread: the front end's hooks taken at the start; the present step
// of ops 31 and 32 (drops a present with more than one frame queued behind it, never two in a row);
// the present a record describes; presents seen and dropped. With frame generation on, its present
// step sees each present first and may take it over.
void rth_present_begin(void);
void rth_present_step(int op, const void* payload);
void rth_present_payload(int op, const void* payload);
// The overlays of a present record (its copies of the front end's images) for the presents between
// begin and end; frame generation shows them on its generated frames.
void rth_present_overlays_begin(const void* payload);
void rth_present_overlays_end(void);
// The bytes of a present record with its overlay images.
uint32_t rth_present_record_bytes(const void* payload);
uint64_t rth_presents_stale(void);

// The frame's cost measurement on the render thread: wanted (measuring or frame generation), opened
// by the frame's first record, closed by its marker, abandoned when the context is handed over. A
// GPU-timed frame (PSX_DYNRES_GPU_TIMER not beginning with "0") counts once its queries' results are
// available, at a later close.
int rth_measure_wanted(void);
void rth_measure_open(void);
void rth_measure_close(void);
// A generated frame made while a frame is measured: its time (swaps included) is excluded, and a
// GPU-timed frame continues in its next query (a fifth segment abandons the measurement).
void rth_measure_interrupt_begin(void);
void rth_measure_interrupt_end(void);
void rth_measure_abandon(void);
void rth_measure_reset(void);
// The smoothed processor and GPU seconds of a measured real frame (0 before the first), from any
// thread.
double rth_cpu_average_s(void);
double rth_gpu_average_s(void);
// Deletes the GPU timer queries of the run (the context current on the caller); the next run decides
// GPU timing afresh.
void rth_measure_free(void);

// Executes a deferred peek record on the render thread.
void rth_fbo_peek_exec(const void* payload);

// Whether the render thread may run now (also decides every release).
int rth_eligible(void);
// The emulation-side VRAM (the GPU core's array) and the render-side copy (null when stopped).
uint16_t* rth_emulation_vram(void);
void rth_set_emulation_vram(uint16_t* vram);
uint16_t* rth_render_vram(void);
// The widescreen backdrop mode (flat backdrop, local viewport width, full composite required): the
// render side's copies on the render thread, the widescreen state elsewhere.
void rth_backdrop_mode(int* flat, int* viewport, int* full);
// Sets the render side's copies, as ring operation 33 does.
void rth_set_backdrop_mode(int flat, int viewport, int full);
// On the render thread, the widescreen answers recorded with the current command: 0 when it carries
// no backdrop tag, else 1 with the tagged flag and the backdrop answer (0 none, 1 stretch, 2 edges).
int rth_backdrop_answers(int* tagged, int* backdrop);
// Points the renderer, the software mirror and the replacement textures at `vram`.
void rth_bind_vram(uint16_t* vram);
