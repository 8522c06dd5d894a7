// Frame generation's machinery for tests: answers a test sets, in place of the renderer's present
// step, tick and pacer; it defines each of them, so the renderer's objects that hold them are not
// linked (the generated frame itself, its surfaces and its replay are the renderer's own).
#include "fg_machinery_double.h"

#include <chrono>
#include <cstdint>
#include <thread>

#include "gpu/opengl/framegen/fg_machinery.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"

namespace {

FgMachineryDouble* s_double = new FgMachineryDouble;

}  // namespace

FgMachineryDouble& fg_double(void) { return *s_double; }

void fg_double_reset(void) {
    FgMachineryDouble& d = *s_double;
    d.late = 0;
    d.take_over = 0;
    d.hold = 0;
    d.holding = 0;
    d.pace_notes = 0;
    d.now_s = d.period_s = d.slack_s = 0;
    d.pacer_started.clear();
    d.real_presents = 0;
    d.real_presents_on_render_thread = 0;
    std::lock_guard<std::mutex> lock(d.mutex);
    d.steps.clear();
}

uint64_t fg_tick(void*, uint64_t) { return 0; }

void fg_present_real(void) {
    ++s_double->real_presents;
    if (rt_on_render_thread()) ++s_double->real_presents_on_render_thread;
}

int fg_pace_note(FgPacer* pacer, double now_s, double period_s, double slack_s) {
    FgMachineryDouble& d = *s_double;
    ++d.pace_notes;
    d.now_s = now_s;
    d.period_s = period_s;
    d.slack_s = slack_s;
    d.pacer_started.push_back(int(pacer->started));
    pacer->started = 1;
    return d.late.load();
}

int fg_present_step(int op, const void*, int behind) {
    FgMachineryDouble& d = *s_double;
    const int late = rth_guest_late_take();
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        first = d.steps.empty();
        d.steps.push_back({op, behind, late});
    }
    if (first && d.hold.load()) {
        d.holding = 1;
        while (d.hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return d.take_over.load();
}
