// Stands in for the live internal-scale change until its owner is built: nothing records a scale
// step, so the render side never applies one.
#include "gpu/opengl/gl_render_thread.h"

void rth_scale_step_exec(int, int, int, int, int, int) {}
