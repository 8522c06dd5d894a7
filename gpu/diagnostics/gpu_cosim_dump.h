// Co-simulation dump: the GPU register state as one line of name-value pairs for an external tool.
#pragma once

#include <cstddef>

extern "C" {

// Writes " name value" pairs (lowercase hexadecimal) and a newline, cut short to `size` and always
// terminated; nothing for a null buffer or a size below 1. Returns the last formatting result.
int gpu_cosim_dump(char* buffer, size_t size);

}  // extern "C"
