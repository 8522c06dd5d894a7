// The interpreter's exact-only switch.
#include "runtime/interpreter/interp_mode.h"

#include <cstdlib>

#include "runtime/env_switch.h"

static int exact_only_from_env(void) {
    return env_switch_on("PSX_INTERP_EXACT_ONLY") ? 1 : 0;
}

extern "C" {
int g_interp_exact_only = exact_only_from_env();
}
