// Changes one value of the frame loop's configuration while the run goes on; the loop reads its
// configuration afresh every frame.
#include "frontend/frame_loop/frame_loop_settings.h"

#include "frontend/frame_loop/frame_loop.h"

namespace {

template <typename Change>
void change_config(Change change) {
    FrameLoopConfig config = *frame_loop_config();
    change(&config);
    frame_loop_init(&config);
}

}  // namespace

extern "C" void frame_loop_set_turbo_loads(int on) {
    change_config([on](FrameLoopConfig* c) { c->turbo_loads = on != 0 ? 1 : 0; });
}

extern "C" void frame_loop_set_turbo_load_wall(int multiplier) {
    change_config([multiplier](FrameLoopConfig* c) { c->load_multiplier = multiplier; });
}

extern "C" void frame_loop_set_turbo_audio_sink(int on) {
    change_config([on](FrameLoopConfig* c) { c->turbo_audio_sink = on != 0 ? 1 : 0; });
}

extern "C" void frame_loop_set_auto_skip_fmv(int on) {
    change_config([on](FrameLoopConfig* c) { c->movie_skip.auto_skip_fmv = on != 0 ? 1 : 0; });
}
