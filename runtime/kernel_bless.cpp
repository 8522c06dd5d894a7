// Kernel bless: state, window and verdicts, and their invalidation by RAM writes.
#include "runtime/kernel_bless.h"

#include <cstring>

#include "runtime/bios_registry.h"

static int8_t s_kbless_on = -1;
static const char* s_kbless_off_reason = "";
static uint32_t s_kbless_lo = 0;
static uint32_t s_kbless_len = 0;
static uint32_t s_kbless_patch_count = 0;
static uint8_t kbless_state[PSX_KBLESS_MAX_ENTRIES];
static uint64_t s_kbless_native_hits = 0;
static uint64_t s_kbless_verifies = 0;
static uint64_t s_kbless_invalidations = 0;
static uint64_t s_kbless_patch_skips = 0;

static void reset_verdicts_counted(void) {
    for (uint8_t& verdict : kbless_state) {
        if (verdict != 0) {
            verdict = 0;
            ++s_kbless_invalidations;
        }
    }
}

extern "C" int psx_kernel_bless_state(void) { return s_kbless_on; }

extern "C" const char* psx_kernel_bless_off_reason(void) { return s_kbless_off_reason; }

extern "C" void psx_kernel_bless_reset_for_boot(void) {
    s_kbless_on = -1;
    s_kbless_off_reason = "";
    s_kbless_lo = 0;
    s_kbless_len = 0;
    s_kbless_patch_count = 0;
    std::memset(kbless_state, 0, sizeof kbless_state);
}

extern "C" void psx_kernel_bless_resync_after_restore(void) { std::memset(kbless_state, 0, sizeof kbless_state); }

extern "C" void psx_kernel_bless_stats(uint64_t out[8]) {
    const uint32_t count = psx_bios_kernel_body_count;
    const uint32_t rows = count < PSX_KBLESS_MAX_ENTRIES ? count : PSX_KBLESS_MAX_ENTRIES;
    uint64_t clean = 0, mismatch = 0;
    for (uint32_t i = 0; i < rows; ++i) {
        clean += kbless_state[i] == 1;
        mismatch += kbless_state[i] == 2;
    }
    out[0] = count;
    out[1] = clean;
    out[2] = mismatch;
    out[3] = s_kbless_native_hits;
    out[4] = s_kbless_verifies;
    out[5] = s_kbless_invalidations;
    out[6] = s_kbless_patch_count;
    out[7] = s_kbless_patch_skips;
}

void kernel_bless_note_store(uint32_t address) {
    if (s_kbless_on <= 0 || address - s_kbless_lo >= s_kbless_len) return;
    const uint32_t count = psx_bios_kernel_body_count;
    if (count == 0 || count > PSX_KBLESS_MAX_ENTRIES || !psx_bios_kernel_bodies) return;
    for (uint32_t i = 0; i < count; ++i) {
        const PsxBiosKernelBody& body = psx_bios_kernel_bodies[i];
        if (address >= body.start && address < body.end && kbless_state[i] != 0) {
            kbless_state[i] = 0;
            ++s_kbless_invalidations;
        }
    }
}

void kernel_bless_note_low_scratch_cleared(void) {
    if (s_kbless_on > 0 && s_kbless_lo <= 15 && s_kbless_len != 0) reset_verdicts_counted();
}
