// OpenGL renderer services used by the GPU front: its table and the notes made while drawing.
#pragma once

#include <cstdint>

#include "gpu/backend.h"

extern "C" {

// GL_RT_BACKEND while the render thread runs, else GL_BACKEND; null while the renderer is absent.
const GpuBackend* gl_backend_get(void);
int gl_renderer_pgxp_render_wanted(void);
int gl_renderer_select_texture_bank(uint32_t bank);
int gl_renderer_select_texture_bank_live_clut(uint32_t bank);

}  // extern "C"
