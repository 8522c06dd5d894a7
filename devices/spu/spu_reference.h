// SPU reference model: the second model of the hardware voices (decode rings, key-on delay and
// end-of-frame key latches, its envelope and sweep rules) and its 22,050 Hz reverb between a
// down-sampler and an up-sampler.
#pragma once

#include <cstdint>

#include "devices/spu/spu_state.h"

// One frame of hardware voice v (0..23); returns its output and leaves it in prev_voice_out.
int16_t spu_reference_voice_step(int v);
// Key off from the key-off latch: voices outside release whose key-on delay has run down (any
// delay under the legacy key-off rule).
void spu_reference_key_off(uint32_t mask);
// End of a frame: key off, then key on from the latches, which are cleared; with the SPU disabled
// every hardware voice is silenced.
void spu_reference_frame_end(uint16_t ctrl);

// Envelope and sweep steps of the hardware voices and the main volume.
void spu_reference_adsr_run(SpuVoice* voice, uint16_t lo, uint16_t hi);
void spu_reference_sweep_step(SpuSweep* sweep, uint16_t w);

// One reverb frame on the clamped reverb-input sums; out gets the frame's reverb output (before
// the reverb output volumes).
void spu_reference_reverb_frame(const int32_t in[2], int32_t out[2]);

extern "C" {
// The work-area sample at register value r displaced by d halfwords.
int16_t src_rvb_tap_load(uint16_t r, int32_t d);
// Stores value at register value r's position when the reverb master enable (control bit 7) is set.
void src_rvb_tap_store(uint16_t r, int16_t value);
}
