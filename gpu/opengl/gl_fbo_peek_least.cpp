// Stands in for the deferred VRAM read-back until its owner is built: every request is refused, so
// callers copy the emulated VRAM instead.
#include "gpu/opengl/gl_render_thread.h"

extern "C" int gl_renderer_fbo_peek_deferred(uint16_t*, int, int, int, int) { return 0; }
