// The range-mode probe: what the range lookup of one chosen physical address found and how the
// dispatch of it ended.
#pragma once

#include <cstdint>

extern "C" {

// Sets the probe address (physical) and resets the record.
void overlay_loader_cps_probe_set(uint32_t address);
// Probe address, lookups, found candidate's entry and index, its range count, candidates covering
// the address, validated and outcome.
void overlay_loader_cps_probe_get(uint32_t* address, uint64_t* calls, uint32_t* chosen_addr, int* ci, int* chosen_nranges,
                                  int* cands_in_range, int* crc_matched, int* outcome);

}  // extern "C"

// Outcomes after a candidate was found.
enum {
    CPS_PROBE_NOT_VALIDATED = 1,
    CPS_PROBE_PASSED = 2,
    CPS_PROBE_NATIVE_REFUSED = 4,
    CPS_PROBE_KERNEL_PATCH = 8,
    CPS_PROBE_TRANSLATED_TEXT = 9,
};

// True when range mode looks up the probe address: the lookup is recorded (candidate -1 when none
// was found) and the path's later notes apply to it.
bool cps_probe_lookup(uint32_t phys, int ci, uint32_t entry, int ranges, int covering);
void cps_probe_validated(bool validated);
void cps_probe_outcome(int outcome);
// The probe address, 0 when none is set.
uint32_t cps_probe_address(void);
