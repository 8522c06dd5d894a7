// Dispatches into code segments that have no translated entry for the target.
#pragma once

#include <cstdint>

extern "C" {

struct PsxSegmentMiss {
    uint64_t seq;
    uint32_t pc, home, ra, sp, frame, kind;
};
enum { PSX_SEGMENT_MISS_RING = 4096, PSX_SEGMENT_MISS_UNIQUE = 1024 };

// Appends a record (sequence, pc, caller or home, three detail words, kind 0 game or 1 BIOS) and
// counts the pc among the distinct ones (a full table of 1,024 counts nothing more).
void psx_segment_miss_record_kind(uint32_t pc, uint32_t home, uint32_t d0, uint32_t d1, uint32_t d2, uint32_t kind);
void psx_segment_miss_record(uint32_t pc, uint32_t home, uint32_t d0, uint32_t d1, uint32_t d2);
// Whether a code segment has a translated entry at an address.
typedef int (*PsxSegmentEntryTest)(uint32_t address);
// The first of the KUSEG (unless pc is KUSEG), KSEG0 and KSEG1 forms of pc, other than pc itself,
// that the test accepts; 0 when none or no test.
uint32_t psx_segment_miss_home(uint32_t pc, PsxSegmentEntryTest test);
// Nothing when there is no test or it accepts pc; otherwise records a miss against the home form
// when there is one and returns it (0 when none).
uint32_t psx_segment_miss_note(uint32_t pc, PsxSegmentEntryTest test, uint32_t d0, uint32_t d1, uint32_t d2);
// Empties the ring and the table.
void psx_segment_miss_reset(void);
// Misses counted since start.
uint64_t psx_segment_miss_total(void);
// Distinct pcs counted (at most 1,024).
uint32_t psx_segment_miss_unique(void);
// Up to `limit` distinct pcs in descending hit order; returns how many were written.
uint32_t psx_segment_miss_summary(uint32_t* pc, uint32_t* home, uint64_t* count, uint32_t* kind, uint32_t limit);
// The record at ring slot index mod 4,096.
PsxSegmentMiss psx_segment_miss_get(uint64_t index);
// "bios" for kind 1, "game" otherwise.
const char* psx_segment_miss_kind_name(uint32_t kind);

}  // extern "C"
