// Kernel bless: the decision, the window and verdicts, body comparison and invalidation by writes.
#include "runtime/bios/kernel_bless.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/env_switch.h"
#include "runtime/interpreter/interp_block.h"
#include "runtime/memory/memory.h"

namespace {
constexpr uint32_t kRomBytes = 524288;
constexpr uint32_t kRamBufferBytes = 0x800000;
constexpr uint32_t kStaleCleanReports = 16;
}  // namespace

static int8_t s_kbless_on = -1;
static const char* s_kbless_off_reason = "";
static uint32_t s_kbless_lo = 0;
static uint32_t s_kbless_len = 0;
static uint32_t s_kbless_rom_off = 0;
static const PsxBiosPatchRange* s_kbless_patches = nullptr;
static uint32_t s_kbless_patch_count = 0;
static bool s_kbless_paranoid = false;
static bool s_kbless_reference_diag = false;
static uint8_t kbless_state[PSX_KBLESS_MAX_ENTRIES];
static uint64_t s_kbless_native_hits = 0;
static uint64_t s_kbless_verifies = 0;
static uint64_t s_kbless_invalidations = 0;
static uint64_t s_kbless_patch_skips = 0;
static uint64_t s_paranoid_checks = 0;
static uint64_t s_paranoid_bytes = 0;
static uint64_t s_paranoid_stale_clean = 0;
static uint64_t s_paranoid_stale_mismatch = 0;

// PSX_KERNEL_BLESS, PSX_KERNEL_PATCH_RANGES, PSX_KERNEL_BLESS_SOURCE_DIAG and
// PSX_KERNEL_BLESS_PARANOID: -1 not read yet, else whether the first character matched.
static int s_env_bless_zero = -1;
static int s_env_patches_zero = -1;
static int s_env_source_diag = -1;
static int s_env_paranoid = -1;

static bool env_first_is(int* cached, const char* name, char c) {
    if (*cached < 0) {
        *cached = env_switch_starts(name, c) ? 1 : 0;
    }
    return *cached != 0;
}

extern "C" void psx_kernel_bless_env_reset_for_test(void) {
    s_env_bless_zero = s_env_patches_zero = s_env_source_diag = s_env_paranoid = -1;
}

static void reset_verdicts_counted(void) {
    for (uint8_t& verdict : kbless_state) {
        if (verdict != 0) {
            verdict = 0;
            ++s_kbless_invalidations;
        }
    }
}

static void kbless_decide(void) {
    s_kbless_on = env_first_is(&s_env_bless_zero, "PSX_KERNEL_BLESS", '0') ? 0 : 1;
    const uint32_t count = psx_bios_kernel_body_count;
    if (count > PSX_KBLESS_MAX_ENTRIES) {
        std::fprintf(stderr, "FATAL: kernel-bless table has %u rows; the runtime holds %u (PSX_KBLESS_MAX_ENTRIES)\n",
                     count, PSX_KBLESS_MAX_ENTRIES);
        std::exit(1);
    }
    s_kbless_lo = psx_bios_image.kbless_ram_lo;
    s_kbless_len = psx_bios_image.kbless_ram_hi - psx_bios_image.kbless_ram_lo;
    s_kbless_rom_off = psx_bios_image.kbless_rom_off;
    s_kbless_patches = psx_bios_kernel_patch_ranges;
    s_kbless_patch_count = s_kbless_patches ? psx_bios_kernel_patch_range_count : 0;
    // Without the ranges the patched bytes are compared like any other.
    if (env_first_is(&s_env_patches_zero, "PSX_KERNEL_PATCH_RANGES", '0')) s_kbless_patch_count = 0;
    s_kbless_off_reason = s_kbless_on ? "" : "PSX_KERNEL_BLESS=0";
    if (s_kbless_on && memory_reference_mode_active()) {
        if (env_first_is(&s_env_source_diag, "PSX_KERNEL_BLESS_SOURCE_DIAG", '1')) {
            s_kbless_reference_diag = true;
        } else {
            s_kbless_on = 0;
            s_kbless_off_reason = "source mode";
        }
    }
    if (s_kbless_len == 0) {
        s_kbless_on = 0;
        s_kbless_off_reason = "image has no bless window";
        s_kbless_paranoid = false;
    } else {
        s_kbless_paranoid = s_kbless_on && env_first_is(&s_env_paranoid, "PSX_KERNEL_BLESS_PARANOID", '1');
        if (s_kbless_paranoid) {
            std::fprintf(stderr,
                         "psxzorv: kernel-bless paranoid mode ON (diagnostic: every kernel dispatch re-compares its "
                         "body)\n");
        }
        if (uint64_t(s_kbless_rom_off) + s_kbless_len > kRomBytes) {
            std::fprintf(stderr, "FATAL: psx_bios_image kbless window [0x%X,+0x%X) exceeds the %u-byte ROM\n",
                         s_kbless_rom_off, s_kbless_len, kRomBytes);
            std::exit(1);
        }
    }
    if (s_kbless_on) {
        std::printf("psxzorv: kernel bless: on%s\n",
                    s_kbless_reference_diag
                        ? " (source mode, PSX_KERNEL_BLESS_SOURCE_DIAG=1: diagnostic, not a qualified configuration)"
                        : "");
    } else {
        std::printf("psxzorv: kernel bless: off (%s)\n", s_kbless_off_reason);
    }
    std::fflush(stdout);
}

static bool bytes_differ(const uint8_t* ram, const uint8_t* rom, uint32_t window_lo, uint32_t rom_offset, uint32_t from,
                         uint32_t to) {
    if (from >= to) return false;
    return std::memcmp(ram + from, rom + rom_offset + (from - window_lo), to - from) != 0;
}

extern "C" int psx_kernel_patch_cmp(const PsxBiosPatchRange* ranges, uint32_t count, const uint8_t* ram,
                                    const uint8_t* rom, uint32_t window_lo, uint32_t rom_offset, uint32_t start,
                                    uint32_t end, uint64_t* skips) {
    uint32_t x = start;
    for (uint32_t i = 0; ranges && i < count; ++i) {
        const PsxBiosPatchRange& range = ranges[i];
        if (range.end <= x) continue;
        if (range.start >= end) break;
        if (bytes_differ(ram, rom, window_lo, rom_offset, x, range.start)) return 1;
        if (skips) ++*skips;
        x = range.end < end ? range.end : end;
    }
    return bytes_differ(ram, rom, window_lo, rom_offset, x, end) ? 1 : 0;
}

// The body's bytes against the ROM; a body that does not lie inside the window and RAM cannot be
// proven equal and counts as different.
static bool body_differs(const PsxBiosKernelBody& body, uint64_t* skips) {
    if (body.start > body.end || body.start < s_kbless_lo || body.end - s_kbless_lo > s_kbless_len ||
        body.end > kRamBufferBytes)
        return true;
    return psx_kernel_patch_cmp(s_kbless_patches, s_kbless_patch_count, g_psx_ram, memory_get_bios_rom_ptr(),
                                s_kbless_lo, s_kbless_rom_off, body.start, body.end, skips) != 0;
}

// Row of the body keyed by `key` in the sorted table, or -1.
static int32_t find_body(uint32_t key) {
    const PsxBiosKernelBody* bodies = psx_bios_kernel_bodies;
    if (!bodies) return -1;
    uint32_t lo = 0, hi = psx_bios_kernel_body_count;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (bodies[mid].key == key) return int32_t(mid);
        if (bodies[mid].key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

extern "C" int psx_kernel_bless_dispatchable(uint32_t key) {
    if (s_kbless_on < 0) kbless_decide();
    if (s_kbless_on == 0 || key - s_kbless_lo >= s_kbless_len) return 0;
    const int32_t row = find_body(key);
    if (row < 0) return 0;
    const PsxBiosKernelBody& body = psx_bios_kernel_bodies[row];
    uint8_t& verdict = kbless_state[row];
    if (s_kbless_paranoid && verdict != 0) {
        uint64_t skips = 0;
        const bool differs = body_differs(body, &skips);
        ++s_paranoid_checks;
        s_paranoid_bytes += body.end > body.start ? body.end - body.start : 0;
        if (verdict == 1 && differs) {
            if (s_paranoid_stale_clean < kStaleCleanReports) {
                std::fprintf(stderr, "KBLESS PARANOID: key %08X body [%08X,%08X) is marked clean but differs from the ROM\n",
                             key, body.start, body.end);
            }
            ++s_paranoid_stale_clean;
            verdict = 2;
            return 0;
        }
        if (verdict == 2 && !differs) ++s_paranoid_stale_mismatch;
    }
    if (verdict == 2) return 0;
    if (verdict == 0) {
        ++s_kbless_verifies;
        if (body_differs(body, &s_kbless_patch_skips)) {
            verdict = 2;
            return 0;
        }
        verdict = 1;
    }
    ++s_kbless_native_hits;
    return 1;
}

extern "C" int psx_kernel_patch_ends_at(const PsxBiosPatchRange* ranges, uint32_t count, uint32_t address) {
    for (uint32_t i = 0; ranges && i < count; ++i) {
        if (ranges[i].end == address) return 1;
    }
    return 0;
}

extern "C" int psx_kernel_patch_overlaps(const PsxBiosPatchRange* ranges, uint32_t count, uint32_t address,
                                         uint32_t length) {
    const uint32_t end = (address + length < address) ? 0xFFFFFFFFu : address + length;
    for (uint32_t i = 0; ranges && i < count; ++i) {
        if (ranges[i].start < end && address < ranges[i].end) return 1;
    }
    return 0;
}

extern "C" int psx_kernel_patch_range_ends_at(uint32_t address) {
    return psx_kernel_patch_ends_at(s_kbless_patches, s_kbless_patch_count, address);
}

extern "C" int psx_kernel_patch_range_overlaps(uint32_t address, uint32_t length) {
    if (s_kbless_on <= 0) return 0;
    return psx_kernel_patch_overlaps(s_kbless_patches, s_kbless_patch_count, address, length);
}

extern "C" void psx_kernel_bless_note_range(uint32_t address, uint32_t length) {
    memory_refresh_low_ram_shadow(address, length);
    ++interp::block_serial;
    if (s_kbless_on <= 0 || length == 0) return;
    const uint64_t end = uint64_t(address) + length;
    if (address < uint64_t(s_kbless_lo) + s_kbless_len && end > s_kbless_lo) reset_verdicts_counted();
}

extern "C" int psx_kernel_bless_state(void) { return s_kbless_on; }

extern "C" const char* psx_kernel_bless_off_reason(void) { return s_kbless_off_reason; }

extern "C" void psx_kernel_bless_reset_for_boot(void) {
    s_kbless_on = -1;
    s_kbless_off_reason = "";
    s_kbless_lo = 0;
    s_kbless_len = 0;
    s_kbless_rom_off = 0;
    s_kbless_patches = nullptr;
    s_kbless_patch_count = 0;
    s_kbless_paranoid = false;
    s_kbless_reference_diag = false;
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

extern "C" void psx_kernel_bless_paranoid_stats(uint64_t out[5]) {
    out[0] = s_kbless_paranoid ? 1 : 0;
    out[1] = s_paranoid_checks;
    out[2] = s_paranoid_bytes;
    out[3] = s_paranoid_stale_clean;
    out[4] = s_paranoid_stale_mismatch;
}

extern "C" int psx_kernel_bless_table_fits(uint32_t* out_count, uint32_t* out_capacity) {
    const uint32_t count = psx_bios_kernel_body_count;
    if (out_count) *out_count = count;
    if (out_capacity) *out_capacity = PSX_KBLESS_MAX_ENTRIES;
    return count <= PSX_KBLESS_MAX_ENTRIES ? 1 : 0;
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
