// Timed reference GPU model: whether it drives the machine, and its part of the GPU section.
#pragma once

#include <cstdint>

extern "C" {

// 1 while the timed reference GPU model is on, else 0.
int source_gpu_runtime_active(void);
// Latches a guest branch-on-negative observation (value, taken) for the reference GPU model.
void source_gpu_runtime_latch_bltz(int32_t value, int taken);

// The model's snapshot inside the GPU section: 0 bytes while the model is off.
uint32_t source_gpu_runtime_snapshot_bytes(void);
void source_gpu_runtime_snapshot_write(uint8_t* buffer);
// 1 when the snapshot is acceptable (and, with `apply`, applied); 0 changes nothing.
int source_gpu_runtime_snapshot_read(const uint8_t* buffer, uint32_t size, int apply);

}  // extern "C"
