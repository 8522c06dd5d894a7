// VRAM: the one 1024 x 512 pixel array, the bitmap of rows changed since the last clear and the
// rows' write generations.
#include "gpu/vram.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "gpu/backend.h"
#include "runtime/env_switch.h"

extern "C" {
int g_psx_vram_dirty_tracking = 0;
}

static uint16_t vram_pixels[GPU_VRAM_WIDTH * GPU_VRAM_HEIGHT];
static uint16_t vram_write_pixels[GPU_VRAM_WIDTH * GPU_VRAM_HEIGHT];

// The two users of the marks, each with its switch: `g_psx_vram_dirty_tracking` is on while either is.
static int vram_bitmap_tracking = 0;
static int vram_generation_tracking = 0;
static uint64_t vram_dirty_bits[8];
// 1: the bits say exactly which rows changed; 0: every row counts as changed.
static int vram_dirty_exact = 1;
static int s_verify = -1;
// Write generations, apart from the bitmap so that its clear leaves them alone: each mark takes
// the next value; a row's generation is the later of its own mark and the last every-row mark.
static uint64_t vram_generation = 0;
static uint64_t vram_every_row_generation = 0;
static uint64_t vram_row_generations[GPU_VRAM_HEIGHT];

static void vram_dirty_set_every_row(void) {
    for (uint64_t& word : vram_dirty_bits) word = ~0ull;
    vram_dirty_exact = 0;
    vram_every_row_generation = ++vram_generation;
}

extern "C" uint8_t* gpu_get_vram(void) { return reinterpret_cast<uint8_t*>(vram_pixels); }
extern "C" uint16_t* gpu_get_vram_ptr(void) { return vram_pixels; }
extern "C" uint32_t gpu_get_vram_bytes(void) { return GPU_VRAM_BYTES; }
extern "C" uint16_t* gpu_vram_write_pixels(void) { return vram_write_pixels; }

extern "C" uint16_t gpu_vram_peek(uint32_t x, uint32_t y) {
    if (x >= GPU_VRAM_WIDTH || y >= GPU_VRAM_HEIGHT) return 0;
    return gr_vram_read(static_cast<int>(x), static_cast<int>(y));
}

static void vram_update_switch(void) { g_psx_vram_dirty_tracking = vram_bitmap_tracking | vram_generation_tracking; }

extern "C" void gpu_vram_dirty_set_tracking(int on) {
    vram_bitmap_tracking = on ? 1 : 0;
    vram_update_switch();
    if (on) {
        vram_dirty_set_every_row();
    } else {
        std::memset(vram_dirty_bits, 0, sizeof vram_dirty_bits);
        vram_dirty_exact = 1;
    }
}

extern "C" int gpu_vram_dirty_tracking(void) { return vram_bitmap_tracking; }

extern "C" void gpu_vram_generation_set_tracking(int on) {
    if (on && !vram_generation_tracking) vram_every_row_generation = ++vram_generation;
    vram_generation_tracking = on ? 1 : 0;
    vram_update_switch();
}

extern "C" int gpu_vram_generation_tracking(void) { return vram_generation_tracking; }

extern "C" void gpu_vram_dirty_mark_row_impl(uint32_t row) {
    row &= 511;
    vram_dirty_bits[(row >> 6) & 7] |= 1ull << (row & 63);
    vram_row_generations[row] = ++vram_generation;
}

extern "C" uint64_t gpu_vram_generation(void) { return vram_generation; }

extern "C" uint64_t gpu_vram_row_generation(uint32_t row) {
    const uint64_t own = vram_row_generations[row & 511];
    return own > vram_every_row_generation ? own : vram_every_row_generation;
}

extern "C" void gpu_vram_dirty_mark_rows(uint32_t first, uint32_t count) {
    if (!g_psx_vram_dirty_tracking || count == 0) return;
    if (count >= 512) {
        vram_dirty_set_every_row();
        return;
    }
    for (uint32_t i = 0; i < count; i++) gpu_vram_dirty_mark_row_impl(first + i);
}

extern "C" void gpu_vram_dirty_mark_rect(int32_t, int32_t y, int32_t w, int32_t h) {
    if (!g_psx_vram_dirty_tracking || w <= 0 || h <= 0) return;
    if (h > 511) {
        vram_dirty_set_every_row();
        return;
    }
    for (int32_t i = 0; i < h; i++) gpu_vram_dirty_mark_row_impl(static_cast<uint32_t>(y + i));
}

extern "C" void gpu_vram_dirty_mark_all(void) {
    if (g_psx_vram_dirty_tracking) vram_dirty_set_every_row();
}

extern "C" void gpu_vram_dirty_clear(void) {
    if (!vram_bitmap_tracking) return;
    std::memset(vram_dirty_bits, 0, sizeof vram_dirty_bits);
    vram_dirty_exact = 1;
}

extern "C" int gpu_vram_dirty_any(void) {
    if (!vram_bitmap_tracking || !vram_dirty_exact) return 1;
    for (uint64_t word : vram_dirty_bits)
        if (word) return 1;
    return 0;
}

extern "C" uint32_t gpu_vram_dirty_row_count(void) {
    if (!vram_bitmap_tracking || !vram_dirty_exact) return 512;
    uint32_t count = 0;
    for (uint64_t word : vram_dirty_bits) count += static_cast<uint32_t>(std::popcount(word));
    return count;
}

extern "C" const uint64_t* gpu_vram_dirty_mask(void) { return vram_dirty_bits; }

extern "C" int gpu_vram_dirty_verify_enabled(void) {
    if (s_verify < 0) {
        s_verify = env_switch_on("PSX_NET_VRAM_DIRTY_VERIFY") ? 1 : 0;
    }
    return s_verify;
}

extern "C" void gpu_vram_env_reset_for_test(void) { s_verify = -1; }
