// Stands in for the wide surfaces until their owner is built: none is configured or bound, and the
// wide back-end slots do nothing.
#include <cstdint>

#include "gpu/opengl/gl_neighbours.h"

int wide_target_active(void) { return 0; }
void wide_stencil_ready(void) {}
GLuint wide_fbo_for_key(int, int*, int*) { return 0; }

extern "C" {

void glb_wide_configure(int, int) {}
void glb_wide_set_view(int, int, int, int) {}
void glb_wide_set_target(int) {}
void glb_wide_disable_target(void) {}
void glb_wide_clear(int, int, int, uint16_t) {}
void glb_wide_clear_margins(int, int, int, uint16_t, int) {}
int glb_render_wide_display(uint32_t*, int, int, int, int) { return 0; }
int glb_wide_dump_full(void*, int, int*, int*, int) { return 0; }
void glb_wide_feedback_rect(int, int, int, int, int, int, int, int, int, int, int, int) {}

}  // extern "C"
