// Stand-in until the OpenGL high-resolution window is built: the window is never active.
#include "gpu/opengl/gl_neighbours.h"

int hiw_active(void) { return 0; }
void hiw_flush_queue(void) {}
void hiw_clear_rect(int, int, int, int) {}
