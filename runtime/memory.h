// Guest memory: RAM, scratchpad and BIOS ROM buffers and the side-effect-free word reads.
#pragma once

#include <cstdint>

extern "C" {

// RAM: an 8 MiB host buffer whatever the live size; physical addresses below 8 MiB are ANDed
// with the mask (0x1FFFFF for 2 MiB, 0x7FFFFF for 8 MiB).
extern uint32_t g_psx_ram_mask;
extern uint32_t g_psx_ram_size;

// Side-effect-free word reads: 1 and the word (when `out` is non-null), or 0 for KSEG2 and
// unaligned addresses. I/O reads as 0 without touching any device.
int psx_peek_word(uint32_t address, uint32_t* out);
// The raw word load without lockstep, data-shard or recorder hooks.
uint32_t psx_peek_word_untraced(uint32_t address);

uint8_t* memory_get_ram_ptr(void);
uint8_t* memory_get_scratchpad_ptr(void);

}  // extern "C"
