// Debug server read recording: RAM loads of a watched range during one armed frame.
#pragma once

#include <cstdint>

extern "C" {

// Non-zero while the read watch is on; the memory bus then reports RAM word and half-word loads.
extern int g_ram_read_watch_active;

// A RAM load of `value` at physical `address`: recorded when it lies in the watched range and
// the armed frame is the current one.
void debug_server_trace_ram_read_watch(uint32_t address, uint32_t value);

// Registers the read watch with the memory bus.
void debug_install_memory_hooks(void);

}  // extern "C"

// PSX_RECORD_FRAME arms a frame; PSX_READ_WATCH ("lo,hi") sets the watched range [lo, hi).
void debug_read_recording_apply_env(void);
// Disarmed, no range, nothing recorded (tests).
void debug_read_recording_reset(void);
// The watched range [lo, hi); the watch is on only when lo < hi.
void debug_read_recording_set_range(uint32_t lo, uint32_t hi);
