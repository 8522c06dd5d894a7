// The recording back end: the table the GPU core uses while the render thread runs, its mirrors and
// the direct paths it shares with the executor.
#pragma once

#include <cstdint>

#include "gpu/backend.h"

extern "C" {
extern const GpuBackend GL_RT_BACKEND;
}

// Records one command of `count` 32-bit words; 1 recorded, 0 refused by the ring.
int rth_rec_ints(uint16_t op, uint16_t sub, int count, const int32_t* words);
// Seeds the mirrors from the renderer state; at the start the backdrop mode becomes unknown too.
void rtb_seed_mirrors(int at_start);
// The emulation side's copy of the wide surfaces: 1 when a width is configured and a slot has the key.
int rtb_wide_key_known(int key);
// The emulation side's width of the 4:3 centre band (wide width less both margins); 0 without one.
int rtb_wide_band(void);
// 1 while the replacement-texture upload window is open.
int rtb_upload_window_open(void);
// Executes a replacement-texture note: 1 track, 2 begin an upload, 3 begin a copy, 4 end the copy,
// any other kind invalidates (a, b, c, d).
void rtb_direct_hd_note(int kind, int a, int b, int c, int d, int e, int f);
