// Guest text output: the 64 KiB character ring and the line echo on standard error.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// One character printed through the BIOS character-output routine.
void psx_guest_tty_putchar(int ch);
// Stores the running total through `total` (may be null) and copies the newest
// min(capacity, total, 65536) characters, oldest first, when `buffer` is non-null; returns that count.
size_t psx_guest_tty_snapshot(char* buffer, size_t capacity, uint64_t* total);
void psx_guest_tty_reset(void);

}  // extern "C"
