// Stand-in until the OpenGL render passes are built: no pass is ever open.
#include "gpu/opengl/gl_neighbours.h"

int render_pass_open(void) { return 0; }
