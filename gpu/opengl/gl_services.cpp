// Stands in for the renderer's feature settings and mod texture banks until their owner is built:
// precise geometry is never wanted for drawing and no texture bank can be selected.
#include "gpu/opengl/gl_services.h"

extern "C" int gl_renderer_pgxp_render_wanted(void) { return 0; }
extern "C" int gl_renderer_select_texture_bank(uint32_t bank) { return bank == 0 ? 1 : 0; }
extern "C" int gl_renderer_select_texture_bank_live_clut(uint32_t bank) { return bank == 0 ? 1 : 0; }
