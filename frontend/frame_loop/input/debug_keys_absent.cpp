// No debug tools in this program: a debug-key toggle only says so.
#include "frontend/frame_loop/input/debug_keys.h"

#include <cstdio>

extern "C" int psx_debug_toggle_key(char, char* buffer, size_t size) {
    if (buffer != nullptr && size > 0) std::snprintf(buffer, size, "%s", "unavailable (debug tools not built)");
    return 0;
}
