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

}  // extern "C"
