// GTE precision bookkeeping: precision epochs, speculative sections, the geometry-correction table
// and the pass-through functions with which translated code and the GPU reach precise geometry.
#pragma once

#include <cstdint>

extern "C" {

// Forgets every precise-geometry record (a savestate was applied, the timeline jumped).
void gte_precision_timeline_invalidate(void);
void gte_precision_speculative_begin(void);
void gte_precision_speculative_end(void);
void gte_precision_tracking_set(int on);
// After an SWC2 of an SXY register (12..15): its shadow follows the word.
void gte_precision_store_word(uint32_t address, uint32_t reg);
void gte_precision_invalidate_word(uint32_t address);
// Precise data for one word read by the GPU's triangle preparation; 0 in a speculative section.
int gte_precision_load_word(uint32_t address, uint32_t word, int32_t* x, int32_t* y, uint32_t* z);

// Geometry correction: the sub-pixel position every projected screen position came from.
void gte_geometry_correction_set(int on);
int gte_geometry_correction_enabled(void);
uint32_t gte_geometry_correction_hits(void);
void gte_geometry_correction_stats(uint32_t* lookups, uint32_t* hits, uint32_t* stale, uint32_t* conflicts);
// 1 with the 16.16 sums of the projection that produced this SXY word in the current epoch.
int gte_geometry_correction_lookup(int32_t sxy, int32_t* x, int32_t* y);
// The same answer without counting.
int gte_geometry_correction_lookup_probe(int32_t sxy, int32_t* x, int32_t* y);
// Records one projected vertex: its saturated screen position and its 16.16 screen sums.
void gte_geometry_correction_record(int32_t sx, int32_t sy, int32_t x, int32_t y);
uint32_t gte_precision_epoch(void);
// Tests only: sets the epoch, so that a test can reach its wrap.
void gte_precision_test_set_epoch(uint32_t epoch);
// Tests only: the open pass's journal fails, as when it cannot grow.
void gte_precision_test_break_journal(void);

// Called in pairs around a render pass; the rollback undoes the table and every shadow.
void gte_precision_checkpoint_begin(void);
void gte_precision_checkpoint_rollback(void);

}  // extern "C"
