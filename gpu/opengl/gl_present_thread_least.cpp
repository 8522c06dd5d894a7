// Stands in for the present thread until its owner is built: the renderer swaps the window itself.
#include "gpu/opengl/gl_present_thread.h"

int pt_active(void) { return 0; }
GLuint pt_target_fbo(void) { return 0; }
