// Memory-card data-write watch; nothing arms it yet.
#include "frontend/frame_loop/card_data_writes.h"

extern "C" void card_data_writes_check(uint32_t, uint32_t, uint32_t) {}
