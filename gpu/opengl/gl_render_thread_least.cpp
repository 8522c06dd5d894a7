// Stands in for the render thread until its owner is built: the renderer never starts the ring, so
// nothing is recorded and the acquire prologue has nothing to take back.
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/gl_render_thread.h"

void gl_acquire(const char*) {}
int fg_replay_running(void) { return 0; }
int render_pass_open(void) { return 0; }
extern "C" int gl_renderer_render_thread_active(void) { return rt_running(); }
extern "C" void gl_renderer_render_thread_sync(const char*) {}
int rth_record_mode(void) { return 0; }
int rth_backdrop_tag(void) { return 0; }
