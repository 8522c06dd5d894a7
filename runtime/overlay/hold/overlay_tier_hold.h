// Tier holds and the load freeze: replay and netplay keep the set of native code fixed while they
// need determinism; the witness records whether anything changed during a hold.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct OverlayTierWitness {
    uint32_t replay_holds;
    uint32_t netplay_holds;
    uint32_t native_exec;
    uint32_t load_frozen;
    uint32_t candidates;
    uint32_t loaded_units;
    uint64_t native_entries;
    uint64_t intervals;
    uint64_t admission_checks;
    uint64_t blocked_admissions;
    uint64_t dispatch_checks;
    uint64_t blocked_dispatches;
    uint64_t blocked_flag_changes;
    uint64_t begin_frame;
    uint64_t begin_cycle;
    uint64_t end_frame;
    uint64_t end_cycle;
    uint64_t begin_native_entries;
    uint64_t end_native_entries;
    uint32_t begin_candidates;
    uint32_t end_candidates;
    uint32_t begin_loaded_units;
    uint32_t end_loaded_units;
    uint64_t first_violation_frame;
    uint64_t first_violation_cycle;
    uint32_t first_violation_address;
    uint32_t violation_bits;
    uint32_t overflow;
};
static_assert(offsetof(OverlayTierWitness, native_entries) == 24);
static_assert(offsetof(OverlayTierWitness, begin_frame) == 80);
static_assert(offsetof(OverlayTierWitness, begin_candidates) == 128);
static_assert(offsetof(OverlayTierWitness, first_violation_frame) == 144);
static_assert(offsetof(OverlayTierWitness, overflow) == 168);
static_assert(sizeof(OverlayTierWitness) == 176);

enum {
    OVERLAY_TIER_VIOLATION_NATIVE = 1,
    OVERLAY_TIER_VIOLATION_CANDIDATES = 2,
    OVERLAY_TIER_VIOLATION_LOADED = 4,
    OVERLAY_TIER_VIOLATION_ENTRIES = 8,
};

// Holder 0 is replay, 1 netplay: 1 when taken, 0 when refused (another holder number, or a count
// that would wrap). The first hold of either switches native execution off until the last release.
int overlay_loader_tier_hold(int holder);
// A holder without holds is ignored.
void overlay_loader_tier_release(int holder);
void overlay_loader_set_load_freeze(int flag);
// 1 while a hold is active or the freeze is set.
int overlay_loader_load_frozen(void);
// 1 when a unit may be loaded now; a refusal during a hold is counted as a blocked admission.
int overlay_loads_allowed(void);
// 1 when no hold is active; otherwise the dispatch of `address` is counted as blocked.
int tier_native_allowed(uint32_t address);
// Fills at most `size` bytes of an OverlayTierWitness (the end fields are live while held).
void overlay_loader_tier_witness(void* record, size_t size);
// Switches native execution; while held, switching it on is counted and refused.
void overlay_loader_set_native_exec(int on);

}  // extern "C"

// No holds, no freeze, counters zero (loader start-up).
void overlay_tier_reset(void);

extern "C" {
// The witness as one JSON object ("overlay-tier-witness-v1") with PSX_TIER_WITNESS_ID as its
// measurement when that is a safe name: the length, or 0 (and an empty string) when the text does
// not fit or there is no buffer.
int overlay_loader_tier_witness_json(char* buffer, int size);
}
