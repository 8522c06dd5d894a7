// Overlay candidate: one function of a loaded unit with the guest ranges its code was built from.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"
#include "runtime/overlay/overlay_manifest.h"

struct OverlayCandidate {
    uint32_t entry;  // physical
    uint32_t segment;
    void (*function)(CPUState*);
    uint32_t range_start[OVERLAY_MAX_RANGES];
    uint32_t range_len[OVERLAY_MAX_RANGES];
    int range_count;
    uint32_t expected_crc;
    uint32_t validated_gen;
    int state;  // 0 valid, 1 stale, 2 blacklisted
    int owner;
    uint8_t tier;
    int next;
    uint8_t kernel_patch;  // 0 not computed, 1 no overlap, 2 overlap
    uint32_t diff_passes;  // clean shadow comparisons, at most 32
    uint8_t device_touch;  // a shadow comparison diverged: never run natively again
};
