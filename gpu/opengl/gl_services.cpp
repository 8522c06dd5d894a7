// The OpenGL renderer is not built yet: it reports itself unavailable, refuses texture banks and
// its presenter shows nothing.
#include "gpu/opengl/gl_services.h"

extern "C" const GpuBackend* gl_backend_get(void) { return nullptr; }
extern "C" int gl_renderer_pgxp_render_wanted(void) { return 0; }
extern "C" int gl_renderer_select_texture_bank(uint32_t) { return 0; }
extern "C" int gl_renderer_select_texture_bank_live_clut(uint32_t) { return 0; }

extern "C" void gl_renderer_flush_cpu_uploads(void) {}
extern "C" void gl_renderer_sync_cpu(void) {}
extern "C" void gl_renderer_set_interpolation_suspended(int) {}
extern "C" int gl_renderer_present_wide_fbo(int, int, int, int) { return 0; }
extern "C" int gl_renderer_present_vram(int, int, int, int, int, int) { return 0; }
extern "C" void gl_renderer_present(const uint32_t*, int, int, int, int, int, uint64_t, uint64_t, uint64_t, uint64_t,
                                    uint64_t, uint32_t) {}
extern "C" void gl_renderer_present_blank(void) {}
extern "C" void gl_renderer_set_fmv_filter(int) {}
extern "C" void gl_renderer_note_present_depth24(int) {}
