// Data shards: memoised calls of guest functions, captured through the memory bus and replayed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// Non-zero while a data-shard capture is open (read by the memory bus).
extern int32_t g_ds_recording;

// At the entry of a marked function (key = its entry PC). 1 when a shard was replayed: the
// registers, memory and cycles of the call are applied and the PC is r31, so the caller returns
// at once. 0: run the body (a capture may have been opened for it).
int psx_datashard_enter(CPUState* cpu, uint32_t key);
// At the return of a marked function: closes the capture when this is the captured call's return.
void psx_datashard_ret(CPUState* cpu);

// The memory bus's notes of CPU accesses while a capture is open.
void ds_note_read(uint32_t address, uint32_t size);
void ds_note_write(uint32_t address, uint32_t size);
// Poison the open capture: a DMA write, a guest thread switch, a device register access.
void ds_note_dma_write(void);
void ds_note_thread_switch(void);
void ds_note_mmio(void);

void ds_set_enabled(int enabled);
// Shard files go to "<root>/<title>/datashards" when that folder exists; a title that is not a
// single path component is refused with a message and no file is written.
void ds_init(const char* root, const char* title);
// The statistics as JSON members (no braces); returns the formatted length.
int ds_stats_json(char* buffer, size_t size);

// Tests only: no shards, no capture, no folder, memoisation off, counters at 0.
void ds_reset_for_test(void);

}  // extern "C"
