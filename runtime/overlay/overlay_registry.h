// Overlay units loaded and registered: the candidate table with its exact-entry index, the lazy
// index of manifest entries found in the cache, unit loading and the dispatch into native units.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"
#include "runtime/overlay/overlay_candidate.h"
#include "runtime/overlay/overlay_manifest.h"

enum {
    OVERLAY_CAND_CAP = 0x8000,
    OVERLAY_MAX_LOADED = 4096,
    OVERLAY_LAZY_CAP = 65536,
    OVERLAY_MISS_REASONS = 13,
};

extern "C" {

// 1 when a unit ran the code at `target` (cpu->pc then holds the continuation), 0 when the caller
// must interpret.
int overlay_loader_dispatch(CPUState* cpu, uint32_t target);
// 1 when the loader is initialised and the word-aligned physical address has an indexed entry.
int overlay_loader_is_candidate(uint32_t address);
// 1 once the loader is initialised: the interpreter tests it inline before it asks for a candidate.
extern int g_overlay_loader_started;
// Hand-over of a unit just published into the cache: prepare opens it after its path passed the
// checks (null when refused), commit loads it (0 when refused), discard drops it.
void* overlay_loader_prepare_published(const char* path);
int overlay_loader_commit_published(void* prepared);
void overlay_loader_discard_prepared(void* prepared);
int overlay_loader_get_native_exec(void);
// Range mode: set from outside (the runtime never sets it), a target without a valid exact
// candidate is also looked up among the candidates whose ranges hold it.
extern int g_psx_cps_mode;
// The candidate whose ranges hold physical `phys` of `segment` and whose code matches (higher tier,
// then the later candidate), or -1; -1 before start-up and from 8 MiB up.
int overlay_find_by_range(uint32_t segment, uint32_t phys);
// A call from interpreted code: 1 when a native unit ran it. Only targets in KUSEG, KSEG0 or KSEG1
// with an indexed candidate of their segment, or a lazy record entered exactly there, are tried.
int overlay_loader_call_native(CPUState* cpu, uint32_t target);
// PSX_OVERLAY_UNIT_DEFER, read once: unset, or any value not beginning with '0', 'n' or 'N', is on.
int overlay_unit_defer_enabled(void);

}  // extern "C"

// Empties every table (loaded units stay open), scans the cache, builds the lazy index and loads
// the BIOS-resident units (unless held); dispatch answers from then on.
void overlay_registry_start(void);
// A scan for new files, a new lazy index and new BIOS-resident units (loads allowed only; while
// held, the BIOS-resident units wait).
void overlay_registry_rescan(void);
// The next start loads no BIOS-resident unit until the release: no unit runs before the start of
// the game is settled.
void overlay_registry_hold_resident(void);
// Loads the BIOS-resident units a held start passed over; nothing when none was held.
void overlay_registry_release_resident(void);
// Loads one unit (a handle already opened may be handed in): its registered candidates, -1 for a
// duplicate pair, 0 when refused.
int overlay_registry_load(const char* path, void* handle);
// Every candidate's next live match reads its code again (RAM was replaced).
void overlay_registry_revalidate_all(void);
bool overlay_registry_loads_allowed(void);
// The physical entry of the innermost unit running now, 0 outside units.
uint32_t overlay_registry_in_progress(void);
// True when `address` (with its segment) lies in a range of the innermost unit running now.
bool overlay_registry_innermost_covers(uint32_t address);
// Guest code pages changed: remembered misses are looked up again.
void overlay_registry_note_code_write(void);
// The region a lazy load at physical `phys` looks for: the start of the lowest page reached from
// its page downwards over dirty pages, not below page 0 for kernel addresses, page 16 under the
// overlay region floor, else the floor's page.
uint32_t overlay_registry_region_base(uint32_t phys);
// The candidates' page index: its links (at most 262,144) and whether a candidate did not fit.
int overlay_registry_range_links(void);
int overlay_registry_range_overflow(void);
// Also empties the recent lazy-miss regions.
void overlay_registry_clear_lazy_miss(void);
// The region bases of lazy loads tried since the last clear or rescan (at most 256, first seen
// first): up to `capacity` written, the count returned.
int overlay_registry_recent_regions(uint32_t* out, int capacity);
// The lazy-miss generation (1 at start; advances on loads, rescans and clears).
uint32_t overlay_registry_lazy_gen(void);
// Blacklists every running unit whose ranges the store [address, address + width) overlaps.
void overlay_registry_active_write_check(uint32_t address, uint32_t width);
void overlay_registry_set_native_exec(int on);
// The native block list (physical addresses, at most 64): the length after adding (-1 when full).
int overlay_registry_block_add(uint32_t address);
void overlay_registry_block_clear(void);
int overlay_registry_block_list(uint32_t* out, int capacity, uint64_t* hits);

struct OverlayRegistryStats {
    int candidates;
    int registered;  // candidates whose code matched at the last check
    int loaded_units;
    int lazy_records;
    int lazy_overflow;
    uint64_t native_calls;
    uint64_t would_run;  // matching candidates refused by the native switch or the block list
    uint64_t misses[2][OVERLAY_MISS_REASONS];  // [0] kernel window (below 64 KiB), [1] the rest
    uint64_t fast_path;
    uint64_t stale_checks;
    uint64_t taken_out;
    uint64_t revalidated;
    uint64_t candidate_overflow;
    uint64_t pair_aliases;
    uint64_t segment_alias_interp;
    uint64_t segment_native;
    uint64_t lazy_loads;
    uint64_t blacklisted;
    uint32_t blacklist_store_pc;
    uint32_t blacklist_address;
    uint32_t blacklist_length;
    uint64_t kernel_native_calls;
    uint32_t rehash_attempts;    // live CRCs computed for candidates
    uint32_t rehash_mismatches;  // of those, the ones that did not match
    uint32_t last_miss_target;
    int last_miss_reason;
};
const OverlayRegistryStats* overlay_registry_stats(void);
// A lazy manifest record as the diagnostics read it.
struct OverlayLazyView {
    int record;
    int cache_index;
    const OverlayManifestEntry* entry;
};
// The lazy records in the entry-hash chain of `address` whose physical entry is the address's: up
// to `capacity` written, the count returned.
int overlay_registry_lazy_records_at(uint32_t address, OverlayLazyView* out, int capacity);
// Whether a unit was loaded from `path`.
bool overlay_registry_path_loaded(const char* path);
// Calls the candidate's function with its unit's cycle flush installed (an enclosing unit's
// pending cycles flushed first), in execution phase 2.
void overlay_registry_call_unit(CPUState* cpu, OverlayCandidate& candidate);
// Bars the candidate for good (state 2) and takes it out of the registered count.
void overlay_registry_blacklist(OverlayCandidate& candidate);
int overlay_registry_candidate_count(void);
const OverlayCandidate* overlay_registry_candidate(int index);
