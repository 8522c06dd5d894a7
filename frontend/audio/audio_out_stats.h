// The host audio output's state for the debug server: output active, the legacy flag, the host rate
// and the buffered amount.
#pragma once

#include <cstdint>

extern "C" {

// Any pointer may be null. In ring mode: the ring's fill and target in ms, its underruns, overflow
// drops and rate correction, result 1. In legacy mode (or before the ring is ready): the stream's
// queued audio in ms, target, drops and correction 0, the legacy underrun count, result 1 while
// the stream exists. host_rate gets the host output rate in both.
int psx_audio_out_stats(double* fill_ms, double* target_ms, uint64_t* underruns, uint64_t* overflow_drops,
                        double* correction, int* legacy, int32_t* host_rate);

}  // extern "C"
