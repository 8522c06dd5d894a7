// Precise NCLIP: the records of the last two NCLIP commands with their precise signs, the hooks
// through which the guest's sign tests use them, and their statistics.
#pragma once

#include <cstdint>

extern "C" {

// One statistics entry, 20 bytes: {key, count, a, b, last frame}. Per function a, b are the
// mismatches and the edge triangles; per site the corrected and the uncorrected calls.
struct GteNclipStatsEntry {
    uint32_t words[5];
};
static_assert(sizeof(GteNclipStatsEntry) == 20, "five words");

void gte_nclip_exact_set_enabled(int on);
int gte_nclip_exact_enabled(void);
// The sign the guest's NCLIP test at site should see for the result mac0.
int32_t gte_nclip_exact_sign(int32_t mac0, uint32_t site);
// 1 with the precise sign when the last (previous) NCLIP is native-wide and produced mac0 in
// the current epoch; else 0.
int gte_nclip_native_wide_sign(int32_t mac0, int32_t* sign);
int gte_nclip_native_wide_previous_sign(int32_t mac0, int32_t* sign);
// 1 when a zero NCLIP result at site counts as facing the camera.
int gte_nclip_zero_positive(int32_t mac0, uint32_t site);
void gte_nclip_precise_stats(uint64_t* attempts, uint64_t* unavailable, uint64_t* mismatches);
// The entries with a non-zero key in slot order, at most capacity of them; returns how many.
int gte_nclip_func_stats(GteNclipStatsEntry* out, int capacity);
int gte_nclip_site_stats(GteNclipStatsEntry* out, int capacity);
// Empties both tables and their overflow counts; the three precise counters keep running.
void gte_nclip_stats_reset(void);

}  // extern "C"

namespace PSXZorv::GTE {

// Set by NCLIP with a precise zero result; every GTE command, MTC2 and CTC2 clears it.
extern bool g_nclip_zero_mark;

// NCLIP's steps after the integer sum: sxy are SXY0..SXY2, sz are SZ1..SZ3 and h is H as
// stored. Returns the MAC0 to store.
int32_t nclip_decide(int32_t mac0, const uint32_t sxy[3], const uint32_t sz[3], uint16_t h);
// A new precision epoch: the records lose their valid marks.
void nclip_records_invalidate();

}  // namespace PSXZorv::GTE
