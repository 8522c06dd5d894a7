// Text image guard: a reference copy of the game's executable text and the pages written since.
#include "runtime/memory/dirty_ram.h"

#include <cstdlib>
#include <cstring>

#include "runtime/memory/dirty_ram_bits.h"
#include "runtime/memory/memory.h"

namespace {
constexpr uint32_t kKernelEnd = 0x10000;
}  // namespace

static uint8_t* s_text_bytes = nullptr;  // owned copy of the reference bytes
static uint32_t s_text_lo = 0;
static uint32_t s_text_hi = 0;
static uint32_t s_text_modified[dirty_bits::kWords];
static uint32_t s_text_diverged[dirty_bits::kWords];
static uint32_t s_text_diverged_count = 0;
static uint64_t s_native_blocked = 0;
static uint64_t s_exact_mismatches = 0;
static uint32_t s_last_mismatch[5];
static DirtyRamSourceMismatchFn s_source_mismatch = nullptr;
static uint32_t s_text_foreign[dirty_bits::kWords];
static uint32_t s_text_foreign_count = 0;

void dirty_ram_text_reset_bitmaps(void) {
    std::memset(s_text_modified, 0, sizeof s_text_modified);
    std::memset(s_text_diverged, 0, sizeof s_text_diverged);
    s_text_diverged_count = 0;
}

extern "C" void dirty_ram_register_text_image(uint32_t start, const uint8_t* bytes, uint32_t length) {
    const uint32_t ram_size = g_psx_ram_size;
    if (!bytes || length == 0 || start >= ram_size) return;
    const uint32_t room = ram_size - start;
    const uint32_t kept = length < room ? length : room;
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(kept));
    if (!copy) return;
    std::memcpy(copy, bytes, kept);
    std::free(s_text_bytes);
    s_text_bytes = copy;
    s_text_lo = start;
    s_text_hi = start + kept;
    dirty_ram_text_reset_bitmaps();
    std::memset(s_text_foreign, 0, sizeof s_text_foreign);
    s_text_foreign_count = 0;
    s_native_blocked = 0;
    s_exact_mismatches = 0;
    std::memset(s_last_mismatch, 0, sizeof s_last_mismatch);
    memory_watch_ram_stores(s_text_lo, s_text_hi - s_text_lo);
}


extern "C" void dirty_ram_text_set_source_mismatch_fn(DirtyRamSourceMismatchFn fn) { s_source_mismatch = fn; }

extern "C" uint32_t dirty_ram_text_note_source_image(const uint8_t* image, uint32_t address, uint32_t length,
                                                     const uint32_t* page_crcs, uint32_t page_crc_count,
                                                     uint32_t source_address, uint32_t source_length,
                                                     uint32_t* first_page) {
    std::memset(s_text_foreign, 0, sizeof s_text_foreign);
    s_text_foreign_count = 0;
    if (address >= g_psx_ram_size || !s_source_mismatch) return 0;
    const uint32_t room = g_psx_ram_size - address;
    s_text_foreign_count = s_source_mismatch(image, address, length < room ? length : room, page_crcs, page_crc_count,
                                             source_address, source_length, s_text_foreign, dirty_bits::kWords,
                                             first_page);
    return s_text_foreign_count;
}

extern "C" uint32_t dirty_ram_text_foreign_pages(void) { return s_text_foreign_count; }

// A page foreign to the translated build's source, while any page is marked.
static bool page_foreign(uint32_t page) {
    return s_text_foreign_count != 0 && page < dirty_bits::kPages && dirty_bits::test(s_text_foreign, page);
}

extern "C" int dirty_ram_text_image_registered(void) { return s_text_bytes != nullptr; }

extern "C" int dirty_ram_text_image_range(uint32_t* out_lo, uint32_t* out_hi) {
    if (out_lo) *out_lo = s_text_lo;
    if (out_hi) *out_hi = s_text_hi;
    return s_text_bytes != nullptr;
}

extern "C" uint32_t dirty_ram_text_modified_bitmap_word(uint32_t index) {
    return index < dirty_bits::kWords ? s_text_modified[index] : 0;
}

extern "C" uint32_t dirty_ram_text_diverged_bitmap_word(uint32_t index) {
    return index < dirty_bits::kWords ? s_text_diverged[index] : 0;
}

extern "C" uint32_t dirty_ram_text_diverged_pages(void) { return s_text_diverged_count; }
extern "C" uint64_t dirty_ram_text_native_blocked(void) { return s_native_blocked; }

extern "C" void dirty_ram_text_exact_mismatch_stats(uint64_t* out_count, uint32_t out_record[5]) {
    if (out_count) *out_count = s_exact_mismatches;
    if (out_record) std::memcpy(out_record, s_last_mismatch, sizeof s_last_mismatch);
}

static bool image_differs(uint32_t from, uint32_t to) {
    return std::memcmp(g_psx_ram + from, s_text_bytes + (from - s_text_lo), to - from) != 0;
}

static void mark_diverged(uint32_t page) {
    if (dirty_bits::test(s_text_diverged, page)) return;
    dirty_bits::set(s_text_diverged, page);
    ++s_text_diverged_count;
}

static bool page_changed(uint32_t page) {
    return dirty_bits::test(s_text_modified, page) || dirty_ram_is_dirty(page << 12);
}

// The native-OK check covers everything from `address` to the image end, so that a store anywhere
// in the function there is seen, not only one near its entry.
extern "C" int dirty_ram_text_native_ok(uint32_t address) {
    if (address >= kKernelEnd && dirty_ram_force_interp()) return 0;
    if (!s_text_bytes || address < s_text_lo || address >= s_text_hi) return dirty_ram_is_dirty(address) ? 0 : 1;
    const uint32_t end = s_text_hi;
    for (uint32_t page = address >> 12; page <= (end - 1) >> 12; ++page) {
        if (page_foreign(page) || dirty_bits::test(s_text_diverged, page)) {
            ++s_native_blocked;
            return 0;
        }
        if (!page_changed(page)) continue;
        const uint32_t from = (page << 12) > address ? (page << 12) : address;
        const uint32_t to = ((page + 1) << 12) < end ? ((page + 1) << 12) : end;
        if (image_differs(from, to)) {
            mark_diverged(page);
            ++s_native_blocked;
            return 0;
        }
    }
    return 1;
}

// Checks one (address, length) record against the image; false blocks native running.
static bool range_native_ok(uint32_t address, uint32_t length) {
    const uint32_t p = address & 0x1FFFFFFFu;
    if (length == 0 || p < s_text_lo || p >= s_text_hi || s_text_hi - p < length) {
        ++s_native_blocked;
        return false;
    }
    const uint32_t page_base = address & ~0xFFFu;
    const uint32_t pages = ((p + length - 1) >> 12) - (p >> 12) + 1;
    for (uint32_t i = 0; i < pages; ++i) {
        if (page_foreign((p >> 12) + i)) {
            ++s_native_blocked;
            return false;
        }
    }
    for (uint32_t i = 0; i < pages; ++i) {
        const uint32_t page = (p >> 12) + i;
        if (!dirty_bits::test(s_text_modified, page) && !dirty_ram_is_dirty(page_base + i * 4096)) continue;
        if (!image_differs(p, p + length)) return true;
        uint32_t at = p;
        while (g_psx_ram[at] == s_text_bytes[at - s_text_lo]) ++at;
        ++s_exact_mismatches;
        s_last_mismatch[0] = p;
        s_last_mismatch[1] = length;
        s_last_mismatch[2] = at;
        s_last_mismatch[3] = g_psx_ram[at];
        s_last_mismatch[4] = s_text_bytes[at - s_text_lo];
        ++s_native_blocked;
        return false;
    }
    return true;
}

extern "C" int dirty_ram_text_native_ok_ranges_from(const DirtyRamTextRange* records, uint32_t count) {
    if (count == 0 || !records || !s_text_bytes || dirty_ram_force_interp()) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!range_native_ok(records[i].address, records[i].length)) return 0;
    }
    return 1;
}

extern "C" int dirty_ram_text_native_ok_ranges(const DirtyRamTextRange* records, uint32_t count) {
    return dirty_ram_text_native_ok_ranges_from(records, count);
}

extern "C" int dirty_ram_text_ref_overlaps(uint32_t address, uint32_t length) {
    if (!s_text_bytes || length == 0) return 0;
    const uint64_t p = address & 0x1FFFFFFFu;
    return (p < s_text_hi && p + length > s_text_lo) ? 1 : 0;
}

extern "C" int dirty_ram_text_bless(uint32_t address, const uint8_t* bytes, uint32_t length) {
    if (!s_text_bytes || !bytes || length == 0) return 0;
    const uint64_t end = uint64_t(address) + length;
    const uint32_t from = address > s_text_lo ? address : s_text_lo;
    const uint32_t to = end < s_text_hi ? uint32_t(end) : s_text_hi;
    if (from >= to) return 0;
    uint8_t* image = s_text_bytes + (from - s_text_lo);
    const uint8_t* source = bytes + (from - address);
    if (std::memcmp(image, source, to - from) == 0) return 0;
    std::memcpy(image, source, to - from);
    for (uint32_t page = from >> 12; page <= (to - 1) >> 12; ++page) {
        if (!dirty_bits::test(s_text_diverged, page)) continue;
        dirty_bits::clear(s_text_diverged, page);
        --s_text_diverged_count;
    }
    return 1;
}

extern "C" void dirty_ram_text_guard_resync_after_restore(void) {
    dirty_ram_text_reset_bitmaps();
    if (!s_text_bytes) return;
    const uint32_t hi = s_text_hi < g_psx_ram_size ? s_text_hi : g_psx_ram_size;
    for (uint32_t from = s_text_lo; from < hi;) {
        const uint32_t to = ((from >> 12) + 1) << 12 < hi ? ((from >> 12) + 1) << 12 : hi;
        if (image_differs(from, to)) dirty_bits::set(s_text_modified, from >> 12);
        from = to;
    }
}

void dirty_ram_text_note_store(uint32_t address, uint32_t width, uint32_t value) {
    if (!s_text_bytes || address < s_text_lo || address + width > s_text_hi) return;
    const uint8_t* image = s_text_bytes + (address - s_text_lo);
    for (uint32_t i = 0; i < width; ++i) {
        if (image[i] != static_cast<uint8_t>(value >> (8 * i))) {
            dirty_bits::set(s_text_modified, address >> 12);
            return;
        }
    }
}
