// SPU internals shared by the SPU's own files.
#pragma once

#include <cstdint>

// IRQ address test over the bytes a..a+k of sound RAM: raises interrupt 9 once until the
// guest acknowledges it.
void spu_irq_test(uint32_t a, uint32_t k);

// The reference decoder's IRQ address test at byte address c: fires when the IRQ address names c
// or the start of c's 16-byte block.
void spu_irq_test_block_address(uint32_t c);

// Event kinds of the SPU event ring.
enum { SPU_EV_KEYON = 1, SPU_EV_KEYOFF = 2, SPU_EV_END_STOP = 3, SPU_EV_END_LOOP = 4, SPU_EV_IRQ = 5 };
// Records one event with voice v's registers (private voices: their image).
void spu_event_voice(uint8_t kind, int v, uint32_t addr);
// Records one event with explicit fields.
void spu_event_record(uint8_t kind, uint8_t v, uint32_t addr, uint16_t pitch, uint16_t adsr_lo,
                      uint16_t adsr_hi, uint16_t vol_l, uint16_t vol_r);

// Mod sample banks: frees every bank and bumps the epoch (done by spu_init).
void spu_banks_reset(void);
// The 16 bytes of a block from bank `bank` at byte address a, or null for the silent end block.
const uint8_t* spu_bank_block(uint32_t bank, uint32_t a);

// One byte of bank `bank` at byte address a; bytes past its end, and those of an empty or unknown
// slot, read as the silent end block.
uint8_t spu_bank_byte(uint32_t bank, uint32_t a);

// The rendered block: interleaved stereo frames.
extern int16_t g_spu_block[2 * 2048];
