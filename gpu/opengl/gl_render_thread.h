// The OpenGL render thread as other areas see it, and the deferred VRAM read-back.
#pragma once

#include <cstdint>

extern "C" {

// 1 while the render thread runs; the sync waits for its queued work (the reason names the caller).
int gl_renderer_render_thread_active(void);
void gl_renderer_render_thread_sync(const char* reason);
// A deferred read-back of the VRAM area (x, y, w, h) into `dst` (1024-pixel rows); 1 done, 0 refused.
int gl_renderer_fbo_peek_deferred(uint16_t* dst, int x, int y, int w, int h);

}  // extern "C"
