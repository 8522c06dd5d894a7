// Overlay capture: copies of what CD-ROM DMA loads into RAM, and capture files of the RAM windows
// that hold executed or entered guest code, for the background compiler.
#pragma once

#include <cstdint>

extern "C" {

// Before a DMA overwrites [offset, offset + length) of RAM: executed code there is preserved.
void overlay_capture_before_dma(uint32_t offset, uint32_t length);
// After a DMA placed `length` bytes at RAM `offset`; `bytes` points at them in RAM.
void overlay_capture_on_dma(uint32_t offset, uint32_t length, const uint8_t* bytes);

// The latest capture file (null or empty: "overlay_captures.json"). Refuses (0) a path of 768
// bytes or more with a line on standard error; otherwise keeps it, starts the outgoing writer and
// returns 1.
int overlay_capture_set_path(const char* path);
void overlay_capture_set_enabled(int enabled);
// The history switch, the immutable copy folder (null for none) and the game identifier.
void overlay_capture_configure_history(int enabled, const char* folder, const char* title_id);
// Capture for compiling on or off.
void overlay_autocapture_set_enabled(int enabled);

// Writes a capture of the whole RAM ("shutdown-or-manual") on the calling thread: its content
// hash, or 0 when nothing was written (always 0 before the capture latch is set).
uint64_t overlay_capture_write_json(void);
// The DMA loads recorded (at most 4,096 addresses).
int overlay_capture_count(void);
// CRC-32 of [start, start + size) rebuilt from the recorded loads that start inside it (zeros
// elsewhere).
uint32_t overlay_capture_get_region_crc(uint32_t start, uint32_t size);
// Shutdown: a pending autocapture snapshot gets its last chance in the outgoing queue, which is
// drained and stopped.
void overlay_capture_wait_pending(void);
// Whether the capture latch is set (the first DMA load after game start while capture is on).
int overlay_capture_active(void);

// Once per vertical blank, before the code provider's poll.
void overlay_autocapture_tick(void);
// Shutdown: joins a running autocapture writer.
void overlay_autocapture_shutdown(void);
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

// Writes the executed pages of [first, end) (with their neighbours when set) with `reason` on the
// calling thread: the content hash, or 0 (at once while the latch is clear).
uint64_t overlay_capture_write_current(const char* reason, uint32_t first, uint32_t end, bool neighbours);
// Tests only: the load table emptied, the latch cleared, capture off, the queue counters zeroed.
void overlay_capture_reset(void);
