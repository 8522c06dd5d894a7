// Large zero-filled static buffers (diagnostic rings, guest RAM, page bitmaps) whose pages cost
// nothing until written.
// The wipe keeps it that way: whole pages go back to the system and read as zero again.
#pragma once

#include <cstddef>

extern "C" {

// Zeroes `bytes` bytes at `ring`; the whole pages inside are released rather than written, so a
// wipe neither touches an untouched ring nor keeps a used one resident.
void ring_memory_wipe(void* ring, size_t bytes);

}  // extern "C"
