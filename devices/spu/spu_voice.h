// SPU voice step: block fetch and ADPCM decoding, interpolation, envelope and pitch.
#pragma once

#include <cstdint>

// Runs voice v for one frame; returns its output (before volume). `prev_out` is the output of
// voice v - 1 in this frame (for pitch modulation). `tap` is the shadow entry to fill, or null.
int16_t spu_voice_step(int v, int16_t prev_out, struct SpuShadowVoice* tap);
// Decodes one 16-byte ADPCM block into 28 samples, updating the filter history.
void spu_adpcm_decode(const uint8_t* block, int16_t* out, int16_t* prev1, int16_t* prev2);
