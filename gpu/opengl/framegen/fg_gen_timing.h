// What each generated frame costs: its processor time and, with timer queries, its GPU time from a
// ring of four elapsed-time queries that are read without waiting. Render thread, apart from the
// readers of the last values.
#pragma once

#include <cstdint>

// Starts timing one generated frame: an elapsed-time query begins when timer queries exist and
// fewer than four frames wait for their results. The caller has ended any query of its own.
void fg_gen_timing_begin(void);
// Ends the frame begun last with its processor ns (swaps excluded).
void fg_gen_timing_end(uint64_t cpu_ns);
// The timed frames whose results are in, oldest first, stopping at the first still running: each
// sample is the larger of its processor and GPU time in seconds. Returns how many were stored (at
// most `max`; the rest stay for the next call). None without timer queries.
int fg_gen_timing_collect(double* samples, int max);
// Render thread: one more measured generated frame of `cost_ns` (the larger of its processor and GPU
// time) in the totals that the collection above publishes for every collected frame.
void fg_gen_costs_add(uint64_t cost_ns);
// The measured frames and their summed cost as one consistent pair, from any thread. Both only grow
// for the life of the process.
void fg_gen_costs_read(uint64_t* measured, uint64_t* total_ns);
// The processor and GPU seconds of the last collected frame; 0 before the first. Any thread.
double fg_gen_cpu_last_s(void);
double fg_gen_gpu_last_s(void);
// Deletes the queries (the context current), forgets the frames waiting and the last values.
void fg_gen_timing_free(void);
