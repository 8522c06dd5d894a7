// Guest threads: the choice between the deterministic TCB model and host fibers.
#include "runtime/guest_threads.h"

#include <cstdlib>

static int s_default = 1;
static int s_cached = -1;

extern "C" void psx_hle_scheduler_set_default(int on) { s_default = on != 0; }

extern "C" int psx_hle_scheduler_enabled(void) {
    if (s_cached < 0) {
        const char* v = std::getenv("PSX_HLE_SCHEDULER");
        s_cached = (v != nullptr && v[0] != '\0') ? (v[0] != '0') : s_default;
    }
    return s_cached;
}
