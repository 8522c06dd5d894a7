// Latency ring: per-frame input, paced and swap stamps with a JSON summary and dump.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

enum { LATENCY_RING_CAPACITY = 4096 };
enum { LATENCY_MARK_PACED = 1, LATENCY_MARK_SWAP_BEGIN = 2, LATENCY_MARK_SWAP_END = 3 };

void latency_ring_frame_begin(void);
void latency_ring_mark(uint32_t kind);
void latency_ring_restamp_input(void);
void latency_ring_set_backend(const char* name);
void latency_ring_set_present_mode(int32_t mode);
int latency_ring_summary_json(char* buffer, size_t size, int frames);
int latency_ring_dump_json(char* buffer, size_t size, int frames);
// Empties the ring and restores the start state; tests reset the ring through it.
void latency_ring_reset(void);

}  // extern "C"
