// Modified game text: units for pages of the text image that the game rewrote are loaded and
// taken out under per-page limits, so a page that keeps changing goes back to the interpreter.
#pragma once

#include <cstdint>

struct OverlayModtextStats {
    uint64_t loads;              // lazy loads for clean modified text
    uint64_t limit_reached;      // pages whose load count reached the limit
    uint64_t taken_out_events;   // candidates turned stale with at least one page counted
    uint64_t saturated_pages;    // pages whose taken-out count reached 32
};

// Empties the page counters and reads the load limit again on first use.
void overlay_modtext_reset(void);
// A valid candidate turned stale: each page of its ranges above page 15, below the floor, clean
// and marked as written in the text image counts one more take-out (up to 32).
void modtext_note_taken_out(const uint32_t* starts, const uint32_t* lengths, int count);
// 1 when physical `phys` lies in clean modified text whose units were taken out 32 times or more.
int modtext_taken_out_refused(uint32_t phys);
// Whether a lazy load may be tried for `phys`: below 64 KiB, at or above the floor or dirty always;
// clean text below the floor only on a written page under both limits with a lazy record at the
// target (`has_record`).
int lazy_load_window_contains(uint32_t phys, bool has_record);
// 1 when only the page's load limit kept `phys` out of the window.
int modtext_load_bound_miss(uint32_t phys, bool has_record);
// A lazy load for `phys` succeeded.
void modtext_note_load(uint32_t phys);

extern "C" {
// Modified-text loads, taken-out events, saturated pages and the take-out threshold (32).
void overlay_loader_get_modified_text(uint64_t* loads, uint64_t* taken_out_events, uint32_t* saturated_pages,
                                      uint32_t* threshold);
// 0, the pages whose load count reached the limit, and the load limit.
void overlay_loader_get_modified_text_loads(uint64_t* zero, uint64_t* limit_reached, uint32_t* limit);
}
