// Stand-in until the render thread's present step and idle tick (which act on the planner's
// decisions), replay and composition are built: generation is never available, so the
// switch stays off; no replay runs, the ring's tick asks for nothing, no real frame is held back and
// no generator resource exists to free. The present step never takes a present over; it only takes
// the guest-late flag, which trips nothing while no generated frame has been shown, and the posted
// hold reason.
#include <cstdint>

#include "gpu/opengl/framegen/fg_machinery.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"

int fg_generation_available(void) { return 0; }
int fg_replay_running(void) { return 0; }
uint64_t fg_tick(void*, uint64_t) { return 0; }
void fg_present_real(void) {}
void fg_surfaces_free(void) {}

int fg_present_step(int, const void*, int) {
    rth_guest_late_take();
    fg_hold_take();
    return 0;
}
