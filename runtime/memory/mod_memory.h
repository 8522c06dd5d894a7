// Mod memory windows beside guest RAM and the render-pass store that journals them.
#pragma once

#include <cstdint>

extern "C" {

enum {
    PSX_MOD_MEMORY_BYTES = 0x100000,          // physical 0x1F000000, guest 0x9F000000 + offset
    PSX_MOD_GPU_DMA_MEMORY_BYTES = 0x800000,  // physical 0x00800000, guest 0x80800000 + offset
};

// Bump allocation of a zeroed block: guest address, or 0 for a length of 0, a bad alignment (above
// 4,096 or not a power of two; 0 and 1 mean 1) or a block that does not fit.
uint32_t psx_mod_memory_alloc(uint32_t length, uint32_t alignment);
uint32_t psx_mod_gpu_dma_memory_alloc(uint32_t length, uint32_t alignment);

// Drop counters of render-pass stores by reason: 0 SPU, 1 CD-ROM, 2 root counters, 3 other DMA
// registers, 4 GPU forms not allowed, 5 everything else.
extern uint64_t g_render_pass_dropped_writes[6];
extern uint64_t g_render_pass_mod_pages;

// What the render-pass store hands to the widescreen layer for stores outside the mod windows.
struct RenderPassMachine {
    uint8_t* ram;
    uint32_t ram_size;
    uint8_t* scratchpad;
    uint32_t scratchpad_size;  // 1,024
    int isolated;              // the store already went to the isolated cache
    void (*mmio_write)(uint32_t address, uint32_t value, uint32_t width);
};
// Returns -1 when applied or absorbed, else a drop reason 0..5.
typedef int (*RenderPassStoreToFn)(const RenderPassMachine* machine, uint32_t address, uint32_t value,
                                   uint32_t width);
// Registered by the widescreen layer; without it such a store is absorbed when isolated, else
// dropped with reason 5.
void render_pass_set_store_to_hook(RenderPassStoreToFn fn);

// A guest store during a render pass: mod-window stores are journaled then written (1, or 0 when
// the journal cannot grow); anything else yields -1 (applied or absorbed) or a counted drop reason.
int render_pass_store(uint32_t address, uint32_t value, uint32_t width);
// Journals every page of [offset, offset + length) of a window not yet journaled in this pass.
int rp_mod_journal(uint8_t* window_base, uint32_t page_index_base, uint32_t offset, uint32_t length);
// Restores every journaled page, newest first, and empties the journal.
void render_pass_mod_arenas_rollback(void);
uint64_t render_pass_mod_arenas_hash(void);
int psx_mod_memory_begin_session(int flag);

// Savestate section of the two windows: u32 version 1, u32 marker 0x800000, u32 used length of the
// mod memory window, u32 used length of the GPU-DMA window, then each window's used bytes; size 0
// (no section) while both windows are empty. Validate changes nothing and accepts only a section of
// version 1 and the marker whose stored lengths equal the current used lengths (the windows must be
// allocated alike before a load); read also refuses (0), during a render pass, a section it cannot
// journal first. A refused section leaves the windows untouched.
uint32_t psx_mod_memory_snapshot_bytes(void);
void psx_mod_memory_snapshot_write(uint8_t* buffer);
int psx_mod_memory_snapshot_validate(const uint8_t* buffer, uint32_t size);
// Journals both windows for a running render pass ahead of a load: 1, or 0 when the journal cannot
// grow (the load must then be refused before anything is applied).
int psx_mod_memory_snapshot_prepare(void);
int psx_mod_memory_snapshot_read(const uint8_t* buffer, uint32_t size);
// Folded into a savestate's layout word: 0 while both windows are empty, else
// G XOR 0x4D4F4402 XOR (L x 16777619) with the used lengths L (mod memory) and G (GPU-DMA).
uint32_t psx_mod_memory_layout_cookie(void);
// Refused (0) during a render pass; otherwise clears both windows, lengths and the journal.
int psx_mod_memory_reset_session(void);

}  // extern "C"

// Host bytes of a window access of `width` bytes at window offset `offset`, or null when the
// bytes lie beyond the window's used length (the bus then falls through to the ordinary map).
uint8_t* mod_memory_window_bytes(uint32_t offset, uint32_t width);
uint8_t* mod_gpu_dma_window_bytes(uint32_t offset, uint32_t width);
// Copies `length` bytes (overlap allowed) to a guest address inside the used part of the GPU-DMA
// window, journaled first during a render pass: 1, or 0 with nothing written for a null source,
// a length of 0, an address in KSEG2 or outside the window, a range past the used length or a
// journal that cannot grow.
int mod_gpu_dma_host_write(uint32_t address, const void* source, uint32_t length);
