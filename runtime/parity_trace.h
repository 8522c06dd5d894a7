// Parity trace of guest system calls: the watched-write note made by every RAM store.
#pragma once

#include <cstdint>

extern "C" {

// Notes a guest write of `length` bytes at `address` by the store at `writer_pc`; acts only while armed.
void parity_trace_note_write(uint32_t address, uint32_t length, uint32_t writer_pc);
int parity_trace_is_armed(void);
// Arming must also call memory_watch_all_ram_stores (1) and disarming (0): the bus calls
// parity_trace_note_write only from its full store path.

}  // extern "C"
