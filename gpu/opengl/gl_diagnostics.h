// OpenGL renderer diagnostics for the debug server, mods' frame traces and the frame loop: counters,
// coherence and present records, VRAM read-backs and comparisons, and the per-present performance ring.
#pragma once

#include <cstdint>

#include "gpu/opengl/gl_internal.h"

extern "C" {

// Copies {stale read-backs, flat rectangles kept current on the CPU copy} into `out`.
void gl_renderer_readback_diag(uint64_t out[2]);
// A native-wide triangle the precise-triangle preparation recovered (counted while a wide target is on).
void gl_renderer_note_wide_triangle_recovery(int recovered);
uint64_t gl_renderer_coh_total(void);
// 1 with a copy of event `index` while it is among the last 65,536, else 0.
int gl_renderer_coh_get(uint64_t index, GlCohEvent* out);
// Depth clears by reason 0..4.
void gl_renderer_pgxp_depth_clear_reasons(uint64_t out[5]);
// Depth-tested triangles, depth clears, seam expansions; null pointers are skipped.
void gl_renderer_pgxp_render_stats(uint64_t* tested, uint64_t* clears, uint64_t* seams);
// Textured-batch flushes, then the flushes by break reason 0..7.
void gl_renderer_batch_diag(uint64_t out[9]);
// The used entries of a flush-site table (0 textured, else untextured) in slot order, at most n.
int gl_renderer_batch_sites(int table, int* sites, uint64_t* counts, int n);

// Reads the VRAM area as the textured drawing would sample it (pending CPU writes uploaded, drawing
// packed) into dst (w x h words); 0 before init or for an area not inside VRAM.
int gl_renderer_fbo_peek(int x, int y, int w, int h, uint16_t* dst);
// Makes and packs every pending draw and upload, marking the VRAM rows the raw mirror takes: rows
// not marked since then read back as they did (gpu/vram.h). 0 when the renderer is not ready.
int gl_renderer_vram_settle(void);
// Compares the GPU's VRAM with the CPU copy: the number of differing words, their bounding box
// {min x, min y, max x, max y}, and every 977th of them (from the first, at most 8) as positions and
// {GPU word, CPU word} pairs. Returns the number of samples + 1, 0 when no comparison was possible.
uint32_t gl_renderer_vram_diff(uint32_t* count, int32_t box[4], int32_t samples[8][2], uint16_t values[8][2]);
// The CPU-stale flag, the pending uploads {count, x0, y0, x1, y1} and the pack rectangle
// {valid, x0, y0, x1, y1}; each output may be null.
void gl_renderer_diag(uint32_t* cpu_stale, int32_t uploads[5], int32_t pack[5]);
// Primitives marked as drawn; `textured_share` gets textured triangles / primitives (0 when none).
uint64_t gl_renderer_perf_prim_split(double* textured_share);
void gl_renderer_scene_prim_counts(uint64_t* prims, uint64_t* textured_tris);
// Means and maxima over the last (up to 256) performance records of the kind (negative: all);
// returns the number used, 0 with GPU timing off.
int gl_renderer_perf_aggregate(int kind, double out[18]);
// The newest record's GPU frame and present times and its age in frames; 0 when there is none.
int gl_renderer_perf_latest_gpu(double* frame_ms, double* present_ms, int32_t* age);
// Widescreen ablation: 0 everything on; 1..3 switch parts of the wide path off. Others store 0.
void gl_renderer_set_ws_ablate(int32_t mode);
int32_t gl_renderer_get_ws_ablate(void);
uint64_t gl_renderer_perf_ticks(void);
uint64_t gl_renderer_perf_frequency(void);
// The HD movie status as JSON; its length.
int32_t gl_renderer_fmv_hd_debug_json(char* buffer, int32_t size);

}  // extern "C"

// Native-wide triangles recovered while a wide target was on.
uint64_t gl_wide_recovered_triangles(void);

// One record of the performance ring, written when a present ends while GPU timing is on.
struct GlPerfRecord {
    double interval_ms, cpu_ms, gpu_frame_ms, gpu_present_ms, wide_gpu_ms;
    uint64_t prims;
    uint64_t wide_draws;
    double flush_ms, wide_ms;
    uint64_t flushes, wide_selections, wide_allocations;
    int64_t kind;  // low half: 0 VRAM present, 1 wide present
    uint64_t timed_frame, frame;
};
static_assert(sizeof(GlPerfRecord) == 15 * 8, "fifteen 64-bit values");
enum { kPerfRing = 256 };
void gl_perf_ring_push(const GlPerfRecord& record);
// Empties the ring and sets the ablation mode to 0.
// Tests reset the diagnostics through it.
void gl_diagnostics_reset(void);
