// Stands in for post-processing and interpolation until their owner is built: no chains, no bezel,
// no interpolation; the swap is a plain window swap. The post-effect mask is off unless a test
// switches it on.
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "platform/sdl/sdl3.h"

namespace {
int s_mask_wanted = 0;
}

int pfx_mask_wanted(void) { return s_mask_wanted; }
void pfx_mask_set_wanted(int wanted) { s_mask_wanted = wanted ? 1 : 0; }
void rebuild_mask_stencils(void) { g_gl_coh.mask_stencil_current = 1; }
void postfx_present(int, int, int, int, int, int) {}
void present_bezel(int, int, int, int, int, int) {}
int interp_capture(GLuint, int, int, int, int, int, int, int) { return 0; }
void gl_swap_now(void) {
    if (g_gl_ctx.window != nullptr) SDL_GL_SwapWindow(g_gl_ctx.window);
}
