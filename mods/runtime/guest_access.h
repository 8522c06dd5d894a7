// Guest memory, guest calls, RAM and VRAM uploads and function replacements for plugins.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

typedef int32_t (*PsxModReplacementFn)(CPUState* cpu, uint32_t address);

// Host-output callbacks now running (nested).
extern int32_t g_mod_host_output_depth;

int psx_mod_host_output_scope(void);
int mod_host_output_write_blocked(void);
uint32_t psx_mod_read_byte(uint32_t address);
uint32_t psx_mod_read_half(uint32_t address);
uint32_t psx_mod_read_word(uint32_t address);
void psx_mod_write_byte(uint32_t address, uint32_t value);
void psx_mod_write_half(uint32_t address, uint32_t value);
void psx_mod_write_word(uint32_t address, uint32_t value);
void psx_mod_write_code_word(uint32_t address, uint32_t word);
uint32_t psx_mod_alloc_guest_memory(uint32_t length, uint32_t alignment);
uint32_t psx_mod_alloc_gpu_dma_memory(uint32_t length, uint32_t alignment);
uint32_t ho_peek_byte(uint32_t address);
uint32_t ho_peek_half(uint32_t address);
uint32_t ho_peek_word(uint32_t address);
void ho_drop_byte(uint32_t address, uint32_t value);
void ho_drop_half(uint32_t address, uint32_t value);
void ho_drop_word(uint32_t address, uint32_t value);

uint32_t psx_mod_call_guest(CPUState* cpu, uint32_t target, uint32_t return_address, uint32_t a0, uint32_t a1,
                            uint32_t a2, uint32_t a3);
uint32_t psx_mod_call_guest_uncharged(CPUState* cpu, uint32_t target, uint32_t return_address, uint32_t a0,
                                      uint32_t a1, uint32_t a2, uint32_t a3, uint32_t budget, int* escaped);
uint32_t psx_mod_call_guest_uncharged_counted(CPUState* cpu, uint32_t target, uint32_t return_address, uint32_t a0,
                                              uint32_t a1, uint32_t a2, uint32_t a3, uint32_t budget, int* escaped,
                                              uint64_t* cycles);
int psx_mod_dma_write_ram(uint32_t address, const void* source, uint32_t length, int32_t tag);
int psx_mod_host_write_ram(uint32_t address, const void* source, uint32_t length);
// Copies into the used part of the mod GPU-DMA window (journaled during a render pass): 1, or 0
// with nothing written inside a host-output scope or for anything the window refuses.
int psx_mod_write_gpu_draw_memory(uint32_t address, const void* source, uint32_t length);
int psx_mod_psyq_load_image(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t address);

int psx_mod_set_function_replacement(uint32_t address, PsxModReplacementFn fn);
void psx_mod_clear_function_replacements(void);
int psx_mod_try_function_replacement(CPUState* cpu, uint32_t address);
int32_t psx_mod_function_replacement_depth(void);
void psx_mod_function_replacement_restore_depth(int32_t depth);

}  // extern "C"
