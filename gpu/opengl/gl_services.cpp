// The OpenGL renderer is not built yet: it reports itself unavailable and refuses texture banks.
#include "gpu/opengl/gl_services.h"

extern "C" const GpuBackend* gl_backend_get(void) { return nullptr; }
extern "C" int gl_renderer_pgxp_render_wanted(void) { return 0; }
extern "C" int gl_renderer_select_texture_bank(uint32_t) { return 0; }
extern "C" int gl_renderer_select_texture_bank_live_clut(uint32_t) { return 0; }
