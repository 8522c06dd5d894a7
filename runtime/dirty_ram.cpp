// Coherence of RAM that holds code: dirty pages, text image guard and overlay page watches.
#include "runtime/dirty_ram.h"

#include <cstring>

#include "runtime/dirty_ram_dispatch.h"
#include "runtime/memory.h"
#include "runtime/overlay_loader.h"

extern "C" {
uint32_t g_dirty_ram_code_gen = 1;
uint32_t g_overlay_region_floor = 0x98000;
uint32_t g_text_image_lo = 0;
}

namespace {
constexpr uint32_t kBitmapWords = 64;  // one bit per 4 KiB page of 8 MiB
constexpr uint32_t kPages = 2048;
}  // namespace

static uint32_t s_dirty_bitmap[kBitmapWords];
static uint32_t s_text_modified[kBitmapWords];
static uint32_t s_text_diverged[kBitmapWords];
static uint32_t s_text_foreign[kBitmapWords];
static uint32_t s_text_diverged_count = 0;
static const uint8_t* s_text_bytes = nullptr;
static uint32_t s_text_lo = 0;
static uint32_t s_text_hi = 0;
static uint32_t s_overlay_watch[kBitmapWords];
static uint32_t s_overlay_page_gen[kPages];

static inline void set_page_bit(uint32_t* bitmap, uint32_t address) {
    bitmap[address >> 17] |= 1u << ((address >> 12) & 31);
}

static inline bool page_bit(const uint32_t* bitmap, uint32_t page) { return (bitmap[page >> 5] >> (page & 31)) & 1; }

// Pages [first, last] of a range clipped to the RAM size; false when nothing remains.
static bool clip_pages(uint32_t address, uint32_t length, uint32_t* first, uint32_t* last) {
    const uint32_t ram_size = g_psx_ram_size;
    if (length == 0 || address >= ram_size) return false;
    uint32_t end = address + length - 1;
    if (end < address || end > ram_size - 1) end = ram_size - 1;  // overflow clips to the RAM end too
    *first = address >> 12;
    *last = end >> 12;
    return true;
}

extern "C" void dirty_ram_reset_for_boot(void) {
    std::memset(s_dirty_bitmap, 0, sizeof s_dirty_bitmap);
    std::memset(s_text_modified, 0, sizeof s_text_modified);
    std::memset(s_text_diverged, 0, sizeof s_text_diverged);
    s_text_diverged_count = 0;
    std::memset(s_overlay_watch, 0, sizeof s_overlay_watch);
    std::memset(s_overlay_page_gen, 0, sizeof s_overlay_page_gen);
    dirty_ram_dispatch_reset_pages();
    ++g_dirty_ram_code_gen;
}

extern "C" uint32_t dirty_ram_get_bitmap(void) { return s_dirty_bitmap[0]; }

extern "C" uint32_t dirty_ram_get_bitmap_word(uint32_t index) {
    return index < kBitmapWords ? s_dirty_bitmap[index] : 0;
}

extern "C" int dirty_ram_is_dirty(uint32_t address) {
    if (address >= g_psx_ram_size) return 0;
    return page_bit(s_dirty_bitmap, address >> 12);
}

extern "C" void dirty_ram_mark_executable_range(uint32_t address, uint32_t length) {
    uint32_t first, last;
    if (!clip_pages(address, length, &first, &last)) return;
    for (uint32_t page = first; page <= last; ++page) s_dirty_bitmap[page >> 5] |= 1u << (page & 31);
    ++g_dirty_ram_code_gen;
}

extern "C" void dirty_ram_clear_image_baseline(void) {
    const uint32_t lo = g_text_image_lo < 0x10000 ? 0x10000 : g_text_image_lo;
    if (lo >= g_overlay_region_floor) return;
    uint32_t first, last;
    if (!clip_pages(lo, g_overlay_region_floor - lo, &first, &last)) return;
    for (uint32_t page = first; page <= last; ++page) s_dirty_bitmap[page >> 5] &= ~(1u << (page & 31));
    ++g_dirty_ram_code_gen;
}

extern "C" void dirty_ram_register_text_image(uint32_t start, const uint8_t* bytes, uint32_t length) {
    const uint32_t ram_size = g_psx_ram_size;
    if (!bytes || length == 0 || start >= ram_size) return;
    const uint32_t room = ram_size - start;
    s_text_bytes = bytes;
    s_text_lo = start;
    g_text_image_lo = start;
    s_text_hi = start + (length < room ? length : room);
    std::memset(s_text_modified, 0, sizeof s_text_modified);
    std::memset(s_text_diverged, 0, sizeof s_text_diverged);
    std::memset(s_text_foreign, 0, sizeof s_text_foreign);
    s_text_diverged_count = 0;
    memory_watch_ram_stores(s_text_lo, s_text_hi - s_text_lo);
}

extern "C" int dirty_ram_text_image_registered(void) { return s_text_bytes != nullptr; }

extern "C" int dirty_ram_text_image_range(uint32_t* out_lo, uint32_t* out_hi) {
    if (out_lo) *out_lo = s_text_lo;
    if (out_hi) *out_hi = s_text_hi;
    return s_text_bytes != nullptr;
}

extern "C" uint32_t dirty_ram_text_modified_bitmap_word(uint32_t index) {
    return index < kBitmapWords ? s_text_modified[index] : 0;
}

extern "C" uint32_t dirty_ram_text_diverged_bitmap_word(uint32_t index) {
    return index < kBitmapWords ? s_text_diverged[index] : 0;
}

extern "C" uint32_t dirty_ram_text_diverged_pages(void) { return s_text_diverged_count; }

extern "C" void overlay_watch_set_range(uint32_t address, uint32_t length) {
    uint32_t first, last;
    if (!clip_pages(address, length, &first, &last)) return;
    memory_watch_ram_stores(first << 12, (last - first + 1) << 12);
    for (uint32_t page = first; page <= last; ++page) s_overlay_watch[page >> 5] |= 1u << (page & 31);
}

extern "C" void overlay_watch_clear_range(uint32_t address, uint32_t length) {
    uint32_t first, last;
    if (!clip_pages(address, length, &first, &last)) return;
    for (uint32_t page = first; page <= last; ++page) s_overlay_watch[page >> 5] &= ~(1u << (page & 31));
}

extern "C" uint32_t overlay_watch_pagegen_sum(uint32_t address, uint32_t length) {
    uint32_t first, last;
    if (!clip_pages(address, length, &first, &last)) return 0;
    uint32_t sum = 0;
    for (uint32_t page = first; page <= last; ++page) sum += s_overlay_page_gen[page];
    return sum;
}

extern "C" void overlay_watch_note_write(uint32_t address, uint32_t width) {
    if (address >= g_psx_ram_size) return;
    const uint32_t page = address >> 12;
    dirty_ram_dispatch_note_page_write(page);
    if (!page_bit(s_overlay_watch, page)) return;
    ++s_overlay_page_gen[page];
    overlay_loader_note_code_write();
    overlay_loader_active_write_check(address, width);
}

void dirty_ram_note_kernel_store(uint32_t address) {
    if (address >= g_psx_ram_size) return;
    const uint32_t bit = 1u << (address >> 12);
    if (!(s_dirty_bitmap[0] & bit)) {
        s_dirty_bitmap[0] |= bit;
        ++g_dirty_ram_code_gen;
    }
}

void dirty_ram_text_note_store(uint32_t address, uint32_t width, uint32_t value) {
    if (!s_text_bytes || address < s_text_lo || address + width > s_text_hi) return;
    const uint8_t* image = s_text_bytes + (address - s_text_lo);
    for (uint32_t i = 0; i < width; ++i) {
        if (image[i] != static_cast<uint8_t>(value >> (8 * i))) {
            set_page_bit(s_text_modified, address);
            return;
        }
    }
}
