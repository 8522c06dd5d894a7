// Ordering-table hints: guest addresses of the title's drawing lists, noted by translated code.
#pragma once

#include <cstdint>

extern "C" {

// Each note accepts only word-aligned addresses in the 32 KiB from 0x800F0000.
void psx_nd_note_wood_batch_ot(uint32_t address);
// tag: four characters as a little-endian word ("CODE", "BOX_", "GLOW" keep their own slot).
void psx_nd_note_wood_batch_ot_tagged(uint32_t address, uint32_t tag);
// "CODE", else "GLOW", else "BOX_", else the last batch address; 0 = none.
uint32_t psx_nd_wood_batch_ot(void);
void psx_nd_note_sibling_ot_hint(uint32_t address);
uint32_t psx_nd_sibling_ot_hint(void);

}  // extern "C"
