// OpenGL renderer services used by the GPU front and the frame loop's present: its table, the notes
// made while drawing, and its presenter.
#pragma once

#include <cstdint>

#include "gpu/backend.h"

extern "C" {

// GL_RT_BACKEND while the render thread runs, else GL_BACKEND.
const GpuBackend* gl_backend_get(void);
extern const GpuBackend GL_BACKEND;
// 1 when precise geometry, perspective-correct colour, a seam mode or the post-effect mask want
// precise vertex data (acquire ordering).
int gl_renderer_pgxp_render_wanted(void);
// Mod texture banks: select one as the texel source (0 deselects; 1 selected, 0 refused), the
// live-CLUT form reading the CLUT from VRAM, and forgetting the GL textures of a range of banks.
int gl_renderer_select_texture_bank(uint32_t bank);
int gl_renderer_select_texture_bank_live_clut(uint32_t bank);
void gl_renderer_forget_texture_bank_range(uint32_t first, uint32_t count);

// Coherence of the CPU copy and the GL copies.
void gl_renderer_flush_cpu_uploads(void);
void gl_renderer_sync_cpu(void);
void gl_renderer_restage_vram_after_savestate(void);
void gl_renderer_set_hd_texture_mode(int on);
// Copies the six CPU-upload counters (flushes, rectangles, pixels, conversion ns, transfer ns,
// total ns; all 0 unless PSX_RUNTIME_PERF_DIAG is on) into `out` and returns it.
uint64_t* gl_renderer_runtime_diag(uint64_t* out);

// Presenter. Without a ready renderer nothing is shown.
// The wide surface of the displayed buffer; 0 when there is none.
int gl_renderer_present_wide_fbo(int x, int y, int height, int filter);
int gl_renderer_present_vram(int x, int y, int width, int height, int filter, int force_43);
void gl_renderer_present(const uint32_t* pixels, int width, int height, int filter, int present_43, int zero,
                         uint64_t guest_cycles, uint64_t frame, uint64_t savestate_loads, uint64_t stream_generation,
                         uint64_t delivered_and_start_lba, uint32_t mdec_decodes);
void gl_renderer_present_blank(void);
// 0..3 kept (0 nearest, 1..3 linear with sharpening 0..2); larger values leave the filter as it was.
void gl_renderer_set_fmv_filter(unsigned filter);
void gl_renderer_note_present_depth24(int on);
void gl_renderer_invalidate_present(void);
int gl_renderer_present_rect_dirty(int x, int y, int w, int h);
void gl_renderer_present_probe_reset(void);
// Returns the forced-present countdown and hands over (then zeroes) the three counters.
int gl_renderer_present_probe_take(uint64_t* skipped, uint64_t* presented, uint64_t* marks);

// One record of the present ring per present; the pixel and error fields are 0 unless the present
// probe is on.
struct GlPresentRecord {
    uint32_t frame;
    uint32_t ticks_ms;
    uint8_t type;  // 0 VRAM, 1 wide, 2 CPU image, 3 blank, 4 generated, 5 stereo or local views
    uint8_t r, g, b;  // window pixel at the viewport's centre
    uint16_t gl_error;
    int16_t src_x, src_y, src_w, src_h;
    int16_t view_x, view_y, view_w, view_h;
    uint8_t vram_r, vram_g, vram_b;  // scaled VRAM pixel at the source's centre
    uint8_t vram_read;
};
enum { GL_PRESENT_RING = 4096 };
uint64_t gl_renderer_pres_total(void);
// 1 with a copy of record `index` while it is among the last 4,096, else 0.
int gl_renderer_pres_get(uint64_t index, GlPresentRecord* out);

}  // extern "C"
