// Overlay capture: notes of DMA loads into RAM that may hold code, and where they are stored.
#pragma once

#include <cstdint>

extern "C" {

// Before a DMA overwrites [offset, offset + length) of RAM.
void overlay_capture_before_dma(uint32_t offset, uint32_t length);
// After a DMA placed `length` bytes at RAM `offset`; `bytes` points at them in RAM.
void overlay_capture_on_dma(uint32_t offset, uint32_t length, const uint8_t* bytes);

// The store file (null or empty: "overlay_captures.json"). Refuses (0) a path of 768 bytes or more
// with a line on standard error; otherwise keeps it and returns 1.
int overlay_capture_set_path(const char* path);
void overlay_capture_set_enabled(int enabled);
// The history switch, the history folder (null for none) and the title id the history is kept for.
void overlay_capture_configure_history(int enabled, const char* folder, const char* title_id);
// Capture for compiling on or off.
void overlay_autocapture_set_enabled(int enabled);

// Writes a capture of the whole RAM ("shutdown-or-manual"); its content hash, or 0 when nothing
// was written.
uint32_t overlay_capture_write_json(void);
// The DMA loads recorded.
int overlay_capture_count(void);
// Autocapture readers (each pointer may be null): enabled, triggers and the last pressure; the
// back-off multiplier and futile skips; the last instruction pressure; the last tick's gate name;
// milliseconds since the last sample (0 before the first); the capture latch, write state, pending
// snapshot, its retries, pending compile request and provider attempts.
void overlay_autocapture_get_status(int* enabled, uint32_t* triggers, uint64_t* last_pressure);
void overlay_autocapture_get_futility(uint32_t* backoff_mult, uint32_t* futile_skips);
uint64_t overlay_autocapture_last_insns_delta(void);
const char* overlay_autocapture_gate_name(void);
uint64_t overlay_autocapture_ms_since_sample(void);
void overlay_autocapture_get_gates(int* capture_active, int* write_state, int* write_job_pending, uint32_t* write_job_attempts,
                                   int* provider_pending, uint32_t* provider_attempts);

}  // extern "C"
