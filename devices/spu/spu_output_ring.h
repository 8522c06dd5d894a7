// SPU output ring: the stereo frames the renderer queued for the host audio pump, with the
// output gate and the PCM overlay the host and mods install.
#pragma once

#include <cstdint>

extern "C" {

enum { SPU_OUTPUT_RING_FRAMES = 16384 };

// Nonzero: the frames rendered now are not queued.
typedef int (*SpuOutputGate)(void);
// Adds to the block's interleaved stereo frames in place.
typedef void (*SpuPcmOverlay)(int16_t* frames, int count);

// Frames waiting.
uint32_t spu_output_available(void);
// Moves up to n of the oldest frames (left, right) into `frames`; returns how many.
// A null buffer or n of 0 moves nothing.
uint32_t spu_output_pop(int16_t* frames, uint32_t n);
// Gives up to n of the oldest frames without copying them.
void spu_output_drop(uint32_t n);
// Empties the ring; the read index goes back to 0.
void spu_output_flush(void);
// Frames overwritten because the ring was full; kept across spu_init.
uint64_t spu_output_overflow_drops(void);
// Null removes the callback.
void spu_set_output_gate(SpuOutputGate gate);
void spu_set_pcm_overlay(SpuPcmOverlay overlay);

// Renderer side. Nonzero when an installed gate refuses the frames of this catch-up.
int spu_output_gate_closed(void);
// Appends n rendered frames; when the ring is full the oldest frame is overwritten and counted.
void spu_output_queue(const int16_t* frames, uint32_t n);
// Hands a rendered block to the installed PCM overlay, if any.
void spu_output_apply_pcm_overlay(int16_t* frames, uint32_t n);

// Everything back to process start: empty ring, no drops, no callbacks.
void spu_output_reset_for_test(void);

}  // extern "C"
