// Frame loop services used below it; nothing arms the card data-write recorder yet.
#include "frontend/frame_loop/frame_loop.h"

#include "runtime/memory.h"

extern "C" {
uint64_t s_frame_count = 0;
}

extern "C" void card_data_writes_check(uint32_t, uint32_t, uint32_t) {}

extern "C" void frame_loop_install_memory_hooks(void) { memory_set_frame_count_source(&s_frame_count); }
