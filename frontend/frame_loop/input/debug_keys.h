// The debug keys that the debug server's "debug_key" command toggles.
#pragma once

#include <cstddef>

extern "C" {

// Toggles the debug key `key` and describes its state in `buffer` (when given with a positive size;
// cut to fit). This program carries no debug tools: nothing toggles, the text is
// "unavailable (debug tools not built)" and the result 0.
int psx_debug_toggle_key(char key, char* buffer, size_t size);

}  // extern "C"
