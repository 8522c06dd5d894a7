// Timed reference GPU model: the GPU command FIFO, drawing budget, NTSC raster and readiness bits
// of a reference core, taking every GP0 word while it is on.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

struct SourceGpuDispatch;

// Cold start (after the devices, before any guest cycle); ends the process with status 2 unless the
// model is off, no guest cycle has run and no step-boundary callback is installed.
void source_gpu_runtime_init(void);
// 1 while the timed reference GPU model is on, else 0.
int source_gpu_runtime_active(void);
// The GPU core's sink for dispatched records; returns the extra drawing time it consumed.
void source_gpu_runtime_set_dispatch_sink(int32_t (*sink)(const SourceGpuDispatch* record));
// One GP0 word into the FIFO.
void source_gpu_runtime_gp0(uint32_t word);
// Services to now, then applies one GP1 word.
void source_gpu_runtime_gp1(uint32_t word);
// A service point at a DMA register write.
void source_gpu_runtime_dma_write(void);
// One GPUREAD word of a VRAM-to-CPU transfer.
void source_gpu_runtime_read(void);
// GPUSTAT bits 25..28 (the other bits clear).
uint32_t source_gpu_runtime_status_bits(void);
// Whether linked-list DMA may deliver the next word: 1 yes, 0 wait, -2 when the model is off.
int source_gpu_runtime_ready(void);
// Device service: services to the current cycle.
void source_gpu_runtime_advance(void);
// Cycles to the next deadline (all ones when off, 0 while a frame boundary is pending).
uint32_t source_gpu_runtime_cycles_to_event(void);
// Cycles the CPU may run before the model needs it.
uint32_t source_gpu_runtime_cycles_to_slice_deadline(void);
// Latches a guest branch-on-negative observation (value, taken) for the reference GPU model.
void source_gpu_runtime_latch_bltz(int32_t value, int taken);
void source_gpu_runtime_cpu_boundary(void);
// Sets the frame-return count and refreshes the return copies; 1 when on, else 0.
int source_gpu_runtime_set_frame_returns(uint32_t count);
// Return copies = live state (after a savestate load).
void source_gpu_runtime_rederive_returns(void);
// The live (or return) CPU-facing raster with the service head (128 bytes) and the 344-byte block
// from the budget through the FIFO; either buffer may be null. The block holds the service wire from
// its byte SOURCE_GPU_COPY_BLOCK_START on.
enum : uint32_t { SOURCE_GPU_COPY_HEAD_BYTES = 128, SOURCE_GPU_COPY_BLOCK_BYTES = 344, SOURCE_GPU_COPY_BLOCK_START = 40 };
void source_gpu_runtime_copy(uint8_t* head128, uint8_t* block344);
void source_gpu_runtime_copy_return(uint8_t* head128, uint8_t* block344);
int source_gpu_service_queue_empty(void);
// "service_cycle", "service_frame_returns", "service_budget", "service_budget_debt"; 1 when applied.
int source_gpu_service_perturb(const char* name);

// The source-capture probes and the input route's end, called at the model's CPU boundaries.
struct SourceBoundaryProbes {
    // After a frame return was served at the boundary before pc, with the return's number.
    void (*at_return)(CPUState* cpu, uint32_t pc, uint64_t cycle, uint32_t return_number);
    // The input route's declared terminal return, 0 while none is declared.
    uint32_t (*terminal_return)(void);
    // At every boundary, after the DMA read wait is published.
    void (*at_boundary)(CPUState* cpu, uint32_t pc, uint64_t cycle);
};
// Copies the record; null removes the probes.
void source_gpu_set_boundary_probes(const SourceBoundaryProbes* probes);

// Tests only: the model off, no sink, the step-boundary callback it installed removed.
void source_gpu_runtime_reset_for_test(void);

// The model's snapshot inside the GPU section: 552 bytes while the model is on, else 0.
uint32_t source_gpu_runtime_snapshot_bytes(void);
void source_gpu_runtime_snapshot_write(uint8_t* buffer);
// 1 when the snapshot is acceptable (and, with `apply`, applied); 0 changes nothing.
int source_gpu_runtime_snapshot_read(const uint8_t* buffer, uint32_t size, int apply);

}  // extern "C"
