// Process-wide execution state shared by translated code, the interpreter and the loader.
#include "runtime/exec_state.h"

extern "C" {
int g_psx_dispatch_depth = 0;
int g_psx_call_bail = 0;
int g_precise_mode = 0;
int g_call_unit_depth = 0;
int g_shadow_mmio_watch = 0;
uint32_t g_debug_current_func_addr = 0;
}
