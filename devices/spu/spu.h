// SPU: registers, key on and off, sound RAM transfers, the catch-up renderer and reset.
#pragma once

#include <cstdint>

extern "C" {

// Saved and restored with the SPU; nothing in the SPU reads them. Zeroed by spu_init.
extern uint64_t spu_sample_last_cycle;
extern uint64_t spu_sample_cycle_carry;

// Resets the whole SPU and registers its entry points (spu_register_runtime_hooks).
void spu_init(void);
// Registers the register entry points and the DMA channel 4 port with the machine core.
void spu_register_runtime_hooks(void);

// Guest halfword access of 0x1F801C00..0x1F801FFF (the low 16 bits of a write are used).
// Both catch up first. Reads outside the block or past 0x1F801E5F return 0; writes past
// 0x1F801DFF are ignored.
uint16_t spu_read(uint32_t address);
void spu_write(uint32_t address, uint32_t value);
// The control register image (0x1F801DAA).
uint16_t spu_ctrl_read(void);

// Key on / key off the hardware voices whose bits are set in the 24-bit mask.
void key_on(uint32_t mask);
void key_off(uint32_t mask);

// DMA channel 4, one word per call at the transfer cursor; the cursor wraps at the end of RAM.
void spu_dma_write(uint32_t word);
uint32_t spu_dma_read(void);
int spu_dma_ready(void);

// The 512 KiB sound RAM.
uint8_t* spu_get_ram(void);

// Renders every output frame owed up to the current guest cycle (768 cycles a frame) and
// queues them in the output ring unless the output gate refuses them.
void spu_catch_up(void);
// Renders n frames (1..2,048) into the block buffer; n < 1 does nothing.
void spu_render_block(int n);

}  // extern "C"
