// Debug server RAM read watch: records RAM word loads of a watched range in one frame.
#pragma once

#include <cstdint>

extern "C" {

// Non-zero while the read watch is on; the memory bus then reports RAM word loads.
extern int g_ram_read_watch_active;

// A RAM word load of `value` at physical `address`.
void debug_server_trace_ram_read_watch(uint32_t address, uint32_t value);

// Registers the read watch with the memory bus.
void debug_install_memory_hooks(void);

}  // extern "C"
