// Coherence of RAM that holds code: dirty pages, their boot reset and overlay page watches.
#include "runtime/memory/dirty_ram.h"

#include <cstdlib>
#include <cstring>

#include "runtime/bios/kernel_bless.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/env_switch.h"
#include "runtime/memory/dirty_ram_bits.h"
#include "runtime/memory/dirty_ram_dispatch.h"
#include "runtime/memory/memory.h"

extern "C" {
uint32_t g_dirty_ram_code_gen = 1;
uint32_t g_overlay_region_floor = 0x98000;
uint32_t g_text_image_lo = 0x10000;
}

namespace {
constexpr uint32_t kKernelEnd = 0x10000;
constexpr uint32_t kShellWindowLo = 0x30000;
constexpr uint32_t kShellWindowEnd = 0x5B000;
}  // namespace

static uint32_t s_dirty_bitmap[dirty_bits::kWords];
static uint32_t s_overlay_watch[dirty_bits::kWords];
static uint32_t s_overlay_page_gen[dirty_bits::kPages];

// PSX_FORCE_INTERP and PSX_SHELLWIN_INTERP: -1 not read yet, else on (set, non-empty, not "0...").
static int s_env_force_interp = -1;
static int s_env_shellwin_interp = -1;

static bool env_on(int* cached, const char* name) {
    if (*cached < 0) {
        *cached = env_switch_on(name) ? 1 : 0;
    }
    return *cached != 0;
}

bool dirty_ram_force_interp(void) { return env_on(&s_env_force_interp, "PSX_FORCE_INTERP"); }

extern "C" void dirty_ram_env_reset_for_test(void) { s_env_force_interp = s_env_shellwin_interp = -1; }

static inline uint32_t physical(uint32_t address) {
    const uint32_t p = address & 0x1FFFFFFFu;
    return p < 0x00800000u ? (p & g_psx_ram_mask) : p;
}

extern "C" void dirty_ram_reset_for_boot(void) {
    std::memset(s_dirty_bitmap, 0, sizeof s_dirty_bitmap);
    dirty_ram_text_reset_bitmaps();
    std::memset(s_overlay_watch, 0, sizeof s_overlay_watch);
    std::memset(s_overlay_page_gen, 0, sizeof s_overlay_page_gen);
    dirty_ram_dispatch_reset_pages();
    ++g_dirty_ram_code_gen;
}

extern "C" uint32_t dirty_ram_get_bitmap(void) { return s_dirty_bitmap[0]; }

extern "C" uint32_t dirty_ram_get_bitmap_word(uint32_t index) {
    return index < dirty_bits::kWords ? s_dirty_bitmap[index] : 0;
}

extern "C" uint32_t dirty_ram_get_bitmap_word_count(void) { return ((g_psx_ram_size >> 12) + 31) >> 5; }

extern "C" void dirty_ram_set_bitmap_words(const uint32_t* words, uint32_t count) {
    std::memset(s_dirty_bitmap, 0, sizeof s_dirty_bitmap);
    const uint32_t live = dirty_ram_get_bitmap_word_count();
    if (words) std::memcpy(s_dirty_bitmap, words, (count < live ? count : live) * sizeof(uint32_t));
    ++g_dirty_ram_code_gen;
}

bool dirty_ram_page_marked(uint32_t address) {
    const uint32_t p = physical(address);
    if (p >= g_psx_ram_size) return false;
    if (p >= kKernelEnd && dirty_ram_force_interp()) return true;
    if (p >= kShellWindowLo && p < kShellWindowEnd && env_on(&s_env_shellwin_interp, "PSX_SHELLWIN_INTERP")) return true;
    return dirty_bits::test(s_dirty_bitmap, p >> 12);
}

extern "C" int dirty_ram_is_dirty(uint32_t address) {
    const uint32_t p = physical(address);
    if (p < g_psx_ram_size && (p >= g_overlay_region_floor || (p >= kKernelEnd && p < g_text_image_lo))) return 1;
    return dirty_ram_page_marked(address) ? 1 : 0;
}

extern "C" void dirty_ram_mark_executable_range(uint32_t address, uint32_t length) {
    uint32_t first, last;
    if (!dirty_bits::clip_pages(address, length, &first, &last)) return;
    for (uint32_t page = first; page <= last; ++page) dirty_bits::set(s_dirty_bitmap, page);
    ++g_dirty_ram_code_gen;
}

extern "C" void dirty_ram_clear_image_baseline(void) {
    const uint32_t lo = g_text_image_lo < kKernelEnd ? kKernelEnd : g_text_image_lo;
    const uint32_t hi = g_overlay_region_floor < g_psx_ram_size ? g_overlay_region_floor : g_psx_ram_size;
    if (g_overlay_region_floor <= kKernelEnd || lo >= hi) return;
    uint32_t first, last;
    if (!dirty_bits::clip_pages(lo, hi - lo, &first, &last)) return;
    for (uint32_t page = first; page <= last; ++page) dirty_bits::clear(s_dirty_bitmap, page);
}

extern "C" void overlay_watch_set_range(uint32_t address, uint32_t length) {
    uint32_t first, last;
    if (!dirty_bits::clip_pages(address, length, &first, &last)) return;
    memory_watch_ram_stores(first << 12, (last - first + 1) << 12);
    for (uint32_t page = first; page <= last; ++page) dirty_bits::set(s_overlay_watch, page);
}

extern "C" void overlay_watch_clear_range(uint32_t address, uint32_t length) {
    uint32_t first, last;
    if (!dirty_bits::clip_pages(address, length, &first, &last)) return;
    for (uint32_t page = first; page <= last; ++page) dirty_bits::clear(s_overlay_watch, page);
}

extern "C" uint32_t overlay_watch_pagegen_sum(uint32_t address, uint32_t length) {
    uint32_t first, last;
    if (!dirty_bits::clip_pages(address, length, &first, &last)) return 0;
    uint32_t sum = 0;
    for (uint32_t page = first; page <= last; ++page) sum += s_overlay_page_gen[page];
    return sum;
}

extern "C" void overlay_watch_note_write(uint32_t address, uint32_t width) {
    if (address >= g_psx_ram_size) return;
    dirty_ram_dispatch_note_store(address);
    const uint32_t page = address >> 12;
    if (!dirty_bits::test(s_overlay_watch, page)) return;
    ++s_overlay_page_gen[page];
    overlay_loader_note_code_write();
    overlay_loader_active_write_check(address, width);
}

extern "C" void overlay_watch_invalidate_after_ram_restore(void) {
    for (uint32_t& gen : s_overlay_page_gen) ++gen;
    overlay_loader_note_code_write();
    dirty_ram_text_guard_resync_after_restore();
    psx_kernel_bless_resync_after_restore();
    overlay_loader_resync_validation_after_restore();
}

void dirty_ram_note_kernel_store(uint32_t address) {
    if (address >= g_psx_ram_size) return;
    const uint32_t page = address >> 12;
    if (!dirty_bits::test(s_dirty_bitmap, page)) {
        dirty_bits::set(s_dirty_bitmap, page);
        ++g_dirty_ram_code_gen;
    }
}
