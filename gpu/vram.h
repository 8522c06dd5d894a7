// VRAM: the one 1024 x 512 pixel array, the bitmap of rows changed since the last clear and the rows' write generations.
#pragma once

#include <cstdint>

extern "C" {

enum { GPU_VRAM_WIDTH = 1024, GPU_VRAM_HEIGHT = 512, GPU_VRAM_BYTES = 0x100000 };

// On while the dirty-row bitmap or the write generations are tracked; callers of
// gpu_vram_dirty_mark_row_impl test it first.
extern int g_psx_vram_dirty_tracking;

uint8_t* gpu_get_vram(void);
uint16_t* gpu_get_vram_ptr(void);
uint32_t gpu_get_vram_bytes(void);
// Staging array of 1024 x 512 pixels for committed uploads.
uint16_t* gpu_vram_write_pixels(void);
// The back end's pixel for x < 1024 and y < 512, else 0.
uint16_t gpu_vram_peek(uint32_t x, uint32_t y);

void gpu_vram_dirty_set_tracking(int on);
int gpu_vram_dirty_tracking(void);
// Sets the bit of row & 511 whatever the switch says.
void gpu_vram_dirty_mark_row_impl(uint32_t row);
void gpu_vram_dirty_mark_rows(uint32_t first, uint32_t count);
void gpu_vram_dirty_mark_rect(int32_t x, int32_t y, int32_t w, int32_t h);
void gpu_vram_dirty_mark_all(void);
void gpu_vram_dirty_clear(void);
int gpu_vram_dirty_any(void);
uint32_t gpu_vram_dirty_row_count(void);
// Eight words: row r is bit r & 63 of word r >> 6.
const uint64_t* gpu_vram_dirty_mask(void);
int gpu_vram_dirty_verify_enabled(void);
// Write generations of the marks above, which no clear resets: the latest mark's, and the one of
// the latest mark that covered row & 511. While their tracking stays on and the writers mark, a row
// whose generation is not above a value read earlier kept its pixels since: the software back end
// marks its writes of the CPU copy (the other renderers' own writes of it go through it), the Vulkan
// renderer its read-backs into it, the OpenGL renderer its rewrites of its raw mirror and of the CPU
// copy (not those of its render thread). Their own
// switch leaves the bitmap and its switch alone; switching it on counts as marking every row.
void gpu_vram_generation_set_tracking(int on);
int gpu_vram_generation_tracking(void);
uint64_t gpu_vram_generation(void);
uint64_t gpu_vram_row_generation(uint32_t row);
// Tests only: PSX_NET_VRAM_DIRTY_VERIFY to be read again.
void gpu_vram_env_reset_for_test(void);

}  // extern "C"
