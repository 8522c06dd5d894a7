// Stand-in until OpenGL frame generation is built: it is never on, no replay ever runs, the ring's
// tick asks for nothing and no real frame is ever held back.
#include <cstdint>

#include "gpu/opengl/gl_neighbours.h"

int fg_replay_running(void) { return 0; }
extern "C" int gl_renderer_frame_generation(void) { return 0; }
uint64_t fg_tick(void*, uint64_t) { return 0; }
void fg_present_real(void) {}
