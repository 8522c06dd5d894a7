// Services of the areas above the GPU (frame loop, devices, mods, text, netplay), reached
// through one registered record; an empty entry means the service is absent.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

struct GpuHostHooks {
    int (*mdec_recently_active)(uint32_t frames);                     // mdec_recently_active
    void (*mod_on_vblank)(void);                                      // mod_runtime_on_vblank
    void (*text_vram_upload)(int x, int y, int w, int h);             // text_xlate_vram_upload
    int (*netplay_active)(void);                                      // psx_netplay_active
    int (*hold_present_for_card)(void);                               // sio_hold_present_for_card
    int (*netplay_sticky_block_pc)(void);                             // psx_netplay_rb_sticky_bb_pc
    const CPUState* const* debug_cpu;                                 // debug_cpu_ptr
    const uint32_t* current_function;                                 // g_debug_current_func_addr
    uint32_t (*mod_texture_packet_bank)(uint32_t packet, const uint32_t* words, uint32_t count);
    // Non-zero with three perspective weights and six float positions (x, y per vertex).
    int (*mod_texture_packet_precision)(uint32_t packet, float* weights, float* positions);
    // The 16-bit texels of a mod texture bank and its size, or null.
    const uint16_t* (*mod_texture_bank_pixels)(uint32_t bank, int32_t* width, int32_t* height);
    int (*mod_texture_bank_batchable)(int bank_selected, int exclusive, uint32_t kind);  // mod_texture_bank_batchable
    int (*mod_netplay_requires_texture_banks)(void);                  // psx_mod_netplay_requires_texture_banks
    void (*mod_counter_add)(const char* name, uint32_t amount);       // psx_mod_counter_add
};

// Copies the record; null clears every entry.
void gpu_set_host_hooks(const GpuHostHooks* hooks);

}  // extern "C"

// The GPU's own calls into the record.
uint64_t gpu_frame_count(void);
int gpu_mdec_recently_active(void);
// The movie decoder decoded colour data within (units + 0.5) x 10 ms of guest time.
int gpu_mdec_recently_active_within(uint32_t units);
void gpu_mod_on_vblank(void);
void gpu_text_vram_upload(int x, int y, int w, int h);
int gpu_netplay_active(void);
// During netplay, a memory-card access in progress holds the deferred present back.
int gpu_hold_present_for_card(void);
// The rollback's sticky block PC, 0 without netplay.
uint32_t gpu_netplay_sticky_block_pc(void);
// The vertical blank leaves its present to the interrupt check: netplay, or a self-check window.
int gpu_present_deferred(void);
// The CPU state registered for diagnostics, or null.
const CPUState* gpu_debug_cpu(void);
uint32_t gpu_current_function(void);
// The mod texture bank of a packet, or 0.
uint32_t gpu_mod_texture_bank(uint32_t packet, const uint32_t* words, uint32_t count);
int gpu_mod_texture_precision(uint32_t packet, float* weights, float* positions);
// The texels and size of a mod texture bank, or null (also without a provider).
const uint16_t* gpu_mod_texture_bank_pixels(uint32_t bank, int32_t* width, int32_t* height);
// 1 when a primitive drawn from the selected bank may share a textured batch; 0 without a provider.
int gpu_mod_texture_bank_batchable(int bank_selected, int exclusive, uint32_t kind);
int gpu_mod_netplay_requires_texture_banks(void);
// Adds amount to a named mod counter; nothing without a provider.
void gpu_mod_counter_add(const char* name, uint32_t amount);
