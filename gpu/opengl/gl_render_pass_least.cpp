// Stands in for render passes until their owner is built: no pass is ever open.
#include "gpu/opengl/gl_neighbours.h"

int render_pass_open(void) { return 0; }
