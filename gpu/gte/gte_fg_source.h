// Frame-generation source table: the camera-space origin of every projected vertex.
#pragma once

#include <cstdint>

#include "gpu/gte/gte_state.h"

extern "C" {

// Non-zero while the source table exists.
int gte_fg_source_enabled(void);

}  // extern "C"

namespace PSXZorv::GTE {

// Notes one vertex projected by RTPS or RTPT: its SXY word, the call site, the vertex and the
// command's registers.
void fgsrc_note(uint32_t sxy, uint32_t site, const GTEVector& vertex, const GTEState& state);

}  // namespace PSXZorv::GTE
