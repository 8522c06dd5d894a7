// Stands in for the wide surfaces until their owner is built: none is configured or bound.
#include "gpu/opengl/gl_neighbours.h"

int wide_target_active(void) { return 0; }
void wide_stencil_ready(void) {}
GLuint wide_fbo_for_key(int, int*, int*) { return 0; }
