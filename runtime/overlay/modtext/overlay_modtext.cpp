// Modified game text: per-page take-out and load counts with their limits.
#include "runtime/overlay/modtext/overlay_modtext.h"

#include <cstdlib>
#include <cstring>

#include "runtime/env_switch.h"
#include "runtime/memory/dirty_ram.h"

namespace {

constexpr uint32_t kRamSpan = 0x800000u;
constexpr uint32_t kPages = kRamSpan >> 12;
constexpr uint8_t kTakenOutCap = 32;

uint8_t s_taken_out[kPages];
uint8_t s_modtext_page_loads[kPages];
int s_load_limit = 0;  // 0 = not read yet
OverlayModtextStats s_stats;

// PSX_OVERLAY_MODTEXT_LOAD_LIMIT as a decimal number from 1 to 255, else 8.
int load_limit() {
    if (s_load_limit == 0) {
        const char* text = env_switch_value("PSX_OVERLAY_MODTEXT_LOAD_LIMIT");
        char* end = nullptr;
        const long value = text != nullptr ? std::strtol(text, &end, 10) : 0;
        s_load_limit = text != nullptr && *end == '\0' && value >= 1 && value <= 255 ? int(value) : 8;
    }
    return s_load_limit;
}

bool text_modified(uint32_t page) { return (dirty_ram_text_modified_bitmap_word(page / 32) >> (page % 32) & 1u) != 0; }

// Clean text from 64 KiB up to the floor, below 8 MiB.
bool clean_text(uint32_t phys) {
    return phys >= 0x10000u && phys < kRamSpan && phys < g_overlay_region_floor && dirty_ram_is_dirty(phys) == 0;
}

// The window's conditions but the page load limit; the page load count is left to the caller.
bool window_but_limit(uint32_t phys, bool has_record) {
    const uint32_t page = phys >> 12;
    return text_modified(page) && s_taken_out[page] < kTakenOutCap && has_record;
}

}  // namespace

void overlay_modtext_reset(void) {
    std::memset(s_taken_out, 0, sizeof s_taken_out);
    std::memset(s_modtext_page_loads, 0, sizeof s_modtext_page_loads);
    s_load_limit = 0;
    s_stats = OverlayModtextStats{};
}

void modtext_note_taken_out(const uint32_t* starts, const uint32_t* lengths, int count) {
    bool counted = false;
    bool seen[kPages] = {};
    for (int r = 0; r < count; ++r) {
        const uint32_t start = starts[r] & 0x1FFFFFFFu;
        if (start >= kRamSpan || lengths[r] == 0) continue;
        uint32_t last = uint32_t((uint64_t(start) + lengths[r] - 1) >> 12);
        if (last > kPages - 1) last = kPages - 1;
        for (uint32_t page = start >> 12; page <= last; ++page) {
            if (seen[page]) continue;
            seen[page] = true;
            if (page <= 15 || !clean_text(page << 12) || !text_modified(page)) continue;
            if (s_taken_out[page] < kTakenOutCap) {
                if (++s_taken_out[page] == kTakenOutCap) ++s_stats.saturated_pages;
            }
            counted = true;
        }
    }
    if (counted) ++s_stats.taken_out_events;
}

int modtext_taken_out_refused(uint32_t phys) { return clean_text(phys) && s_taken_out[phys >> 12] >= kTakenOutCap ? 1 : 0; }

int lazy_load_window_contains(uint32_t phys, bool has_record) {
    if (phys < 0x10000u || phys >= g_overlay_region_floor || dirty_ram_is_dirty(phys) != 0) return 1;
    if (phys >= kRamSpan) return 0;
    return window_but_limit(phys, has_record) && s_modtext_page_loads[phys >> 12] < load_limit() ? 1 : 0;
}

int modtext_load_bound_miss(uint32_t phys, bool has_record) {
    if (!clean_text(phys)) return 0;
    return window_but_limit(phys, has_record) && s_modtext_page_loads[phys >> 12] >= load_limit() ? 1 : 0;
}

void modtext_note_load(uint32_t phys) {
    if (!clean_text(phys)) return;
    ++s_stats.loads;
    uint8_t& loads = s_modtext_page_loads[phys >> 12];
    if (loads < 255 && ++loads == load_limit()) ++s_stats.limit_reached;
}

extern "C" void overlay_loader_get_modified_text(uint64_t* loads, uint64_t* taken_out_events, uint32_t* saturated_pages,
                                                 uint32_t* threshold) {
    if (loads != nullptr) *loads = s_stats.loads;
    if (taken_out_events != nullptr) *taken_out_events = s_stats.taken_out_events;
    if (saturated_pages != nullptr) *saturated_pages = uint32_t(s_stats.saturated_pages);
    if (threshold != nullptr) *threshold = kTakenOutCap;
}

extern "C" void overlay_loader_get_modified_text_loads(uint64_t* zero, uint64_t* limit_reached, uint32_t* limit) {
    if (zero != nullptr) *zero = 0;
    if (limit_reached != nullptr) *limit_reached = s_stats.limit_reached;
    if (limit != nullptr) *limit = uint32_t(load_limit());
}
