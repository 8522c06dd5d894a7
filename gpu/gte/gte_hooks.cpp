// Which enhancement layers want the GTE's per-command calls.
#include "gpu/gte/gte_hooks.h"

extern "C" {
uint32_t g_gte_hooks = 0;
}

extern "C" void gte_hooks_set(uint32_t bits, int on) {
    if (on) g_gte_hooks |= bits & GTE_HOOKS_ALL;
    else g_gte_hooks &= ~bits;
}
