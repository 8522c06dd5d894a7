// VRAM mirror: a persistent copy of VRAM that turns a raw capture into a copy of the rows changed
// since the previous one.
#include "state/savestates/boot_state_vram.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gpu/backend.h"
#include "gpu/vram.h"
#include "state/savestates/boot_state.h"

namespace {

constexpr uint32_t kRowBytes = GPU_VRAM_WIDTH * 2;
constexpr uint32_t kAllRows = GPU_VRAM_HEIGHT;

uint8_t s_mirror[GPU_VRAM_BYTES];
bool s_mirror_valid = false;
uint32_t s_last_rows = kAllRows;
int s_last_incremental = 0;

// Reads the whole VRAM through the back end into dst (any alignment).
void read_vram(uint8_t* dst) {
    if ((reinterpret_cast<uintptr_t>(dst) & 1) == 0) {
        gr_vram_transfer_out(0, 0, GPU_VRAM_WIDTH, GPU_VRAM_HEIGHT, reinterpret_cast<uint16_t*>(dst));
        return;
    }
    std::vector<uint16_t> pixels(GPU_VRAM_BYTES / 2);
    gr_vram_transfer_out(0, 0, GPU_VRAM_WIDTH, GPU_VRAM_HEIGHT, pixels.data());
    std::memcpy(dst, pixels.data(), GPU_VRAM_BYTES);
}

void full_capture(uint8_t* out) {
    read_vram(out);
    s_last_rows = kAllRows;
    s_last_incremental = 0;
}

// Brings the mirror up to date from the CPU copy of VRAM, row by dirty row when it can.
void update_mirror() {
    const uint8_t* vram = gpu_get_vram();
    if (vram == nullptr) {
        read_vram(s_mirror);
        s_mirror_valid = true;
        s_last_rows = kAllRows;
        s_last_incremental = 0;
        return;
    }
    const uint32_t rows = gpu_vram_dirty_row_count();
    const bool was_valid = s_mirror_valid;
    if (rows < kAllRows && !s_mirror_valid) {
        std::memcpy(s_mirror, vram, GPU_VRAM_BYTES);
        s_mirror_valid = true;
    } else if (rows != 0) {
        const uint64_t* mask = gpu_vram_dirty_mask();
        for (uint32_t r = 0; r < kAllRows; ++r) {
            if ((mask[r >> 6] >> (r & 63)) & 1) std::memcpy(s_mirror + r * kRowBytes, vram + r * kRowBytes, kRowBytes);
        }
        if (rows >= kAllRows) s_mirror_valid = true;
    }
    s_last_rows = rows;
    s_last_incremental = rows < kAllRows && was_valid ? 1 : 0;
    if (gpu_vram_dirty_verify_enabled()) {
        std::vector<uint8_t> check(GPU_VRAM_BYTES);
        read_vram(check.data());
        if (std::memcmp(check.data(), s_mirror, GPU_VRAM_BYTES) != 0) {
            std::fprintf(stderr, "psxzorv: VRAM dirty VERIFY FAIL dirty_rows=%u incr=%d — forcing full mirror\n",
                         s_last_rows, s_last_incremental);
            std::memcpy(s_mirror, check.data(), GPU_VRAM_BYTES);
            s_last_rows = kAllRows;
            s_last_incremental = 0;
        }
    }
}

}  // namespace

int boot_state_vram_capture(uint8_t* out, int raw_in_place) {
    if (raw_in_place && gpu_vram_dirty_tracking() && (reinterpret_cast<uintptr_t>(out) & 1) == 0) {
        update_mirror();
        std::memcpy(out, s_mirror, GPU_VRAM_BYTES);
        gpu_vram_dirty_clear();
        return 1;
    }
    full_capture(out);
    return 1;
}

void boot_state_vram_restore(const uint8_t* data) {
    // The pixels go through one buffer kept for every load (a load runs on one thread at a time):
    // a fresh megabyte, zeroed, for each load cost more than the transfer itself.
    static uint16_t pixels[GPU_VRAM_BYTES / 2];
    std::memcpy(pixels, data, GPU_VRAM_BYTES);
    gr_vram_transfer_in(0, 0, GPU_VRAM_WIDTH, GPU_VRAM_HEIGHT, pixels);
    if (gpu_vram_dirty_tracking()) {
        std::memcpy(s_mirror, data, GPU_VRAM_BYTES);
        s_mirror_valid = true;
        gpu_vram_dirty_clear();
    } else {
        s_mirror_valid = false;
    }
}

void boot_state_vram_mirror_reset(void) {
    s_mirror_valid = false;
    s_last_rows = kAllRows;
    s_last_incremental = 0;
}
