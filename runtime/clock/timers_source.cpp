// Reference root-counter models: not built yet (timers_init refuses their switches), so they never
// run; their state stays at power-on for the savestate form.
#include "runtime/clock/timers_source.h"

static TimersSourceState power_on_state(void) {
    TimersSourceState s{};
    s.t1_vblank_level = 1;
    s.t2_deadline = 1024;
    return s;
}

static TimersSourceState s_state = power_on_state();

extern "C" int timers_source_active(void) { return 0; }

extern "C" void timers_source_state_get(TimersSourceState* out) {
    if (out != nullptr) *out = s_state;
}

extern "C" void timers_source_state_set(const TimersSourceState* in) {
    if (in != nullptr) s_state = *in;
}

extern "C" void timers_source_reset(void) { s_state = power_on_state(); }
