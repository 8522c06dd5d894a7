// OpenGL renderer services used by the GPU front and the frame loop's present: its table, the notes
// made while drawing, and its presenter.
#pragma once

#include <cstdint>

#include "gpu/backend.h"

extern "C" {

// GL_RT_BACKEND while the render thread runs, else GL_BACKEND; null while the renderer is absent.
const GpuBackend* gl_backend_get(void);
int gl_renderer_pgxp_render_wanted(void);
int gl_renderer_select_texture_bank(uint32_t bank);
int gl_renderer_select_texture_bank_live_clut(uint32_t bank);

// Presenter. While the renderer is absent nothing is shown and the presents answer 0.
void gl_renderer_flush_cpu_uploads(void);
void gl_renderer_sync_cpu(void);
void gl_renderer_set_interpolation_suspended(int suspended);
// The wide surface of the displayed buffer; 0 when there is none.
int gl_renderer_present_wide_fbo(int x, int y, int height, int filter);
int gl_renderer_present_vram(int x, int y, int width, int height, int filter, int force_43);
void gl_renderer_present(const uint32_t* pixels, int width, int height, int filter, int present_43, int zero,
                         uint64_t guest_cycles, uint64_t frame, uint64_t savestate_loads, uint64_t stream_generation,
                         uint64_t delivered_and_start_lba, uint32_t mdec_decodes);
void gl_renderer_present_blank(void);
void gl_renderer_set_fmv_filter(int setting);
void gl_renderer_note_present_depth24(int on);

}  // extern "C"
