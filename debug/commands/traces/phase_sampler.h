// Phase sampler: a detached thread that counts the emulation thread's execution phase each
// millisecond, in one-second buckets and two tables of hot guest addresses.
#pragma once

#include <cstddef>
#include <cstdint>

// Starts one more sampler thread (never stopped); false when it could not be created.
bool phase_sampler_start(void);
// Counts one sample taken at monotonic millisecond `now_ms` in `phase` (1 interpreter, 2 native,
// 3 static, 4 gpu, others "other"); the sampler thread's step, callable directly by tests.
void phase_sampler_sample(uint64_t now_ms, int phase, uint32_t address, bool in_exception);
// All counts back to zero (tests).
void phase_sampler_reset(void);
// The empty call-stack profile object; returns its length.
int ce_profile_json(char* buffer, size_t size);
