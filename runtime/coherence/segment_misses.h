// Dispatches into code segments that have no translated entry for the target.
#pragma once

#include <cstdint>

extern "C" {

struct PsxSegmentMiss {
    uint64_t seq;
    uint32_t pc, home, ra, sp, frame, kind;
};
enum { PSX_SEGMENT_MISS_RING = 4096, PSX_SEGMENT_MISS_UNIQUE = 1024 };

// Misses counted since start.
uint64_t psx_segment_miss_total(void);
// Distinct pcs counted (at most 1,024).
uint32_t psx_segment_miss_unique(void);
// Up to `limit` distinct pcs in descending hit order; returns how many were written.
uint32_t psx_segment_miss_summary(uint32_t* pc, uint32_t* home, uint64_t* count, uint32_t* kind, uint32_t limit);
// The record of sequence number seq (ring slot seq mod 4,096).
PsxSegmentMiss psx_segment_miss_get(uint64_t seq);
// "bios" for kind 1, "game" otherwise.
const char* psx_segment_miss_kind_name(uint32_t kind);

}  // extern "C"
