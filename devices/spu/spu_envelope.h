// SPU envelopes: the ADSR step of a voice and the volume sweep step.
#pragma once

#include <cstdint>

#include "devices/spu/spu_state.h"

// One ADSR step of a voice with its ADSR low and high words.
void adsr_run(SpuVoice* voice, uint16_t lo, uint16_t hi);
// One sweep step of `sweep` driven by the volume register value w (nothing when bit 15 is clear).
void sweep_env_step(SpuSweep* sweep, uint16_t w);
