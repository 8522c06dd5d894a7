// Stands in for the interpolation history until its owner is built: nothing is ever captured, so a
// reset only starts a new generation.
#include "gpu/opengl/gl_interp_history.h"

namespace {
uint64_t s_generation = 0;
}

void interp_history_reset(void) { ++s_generation; }
uint64_t interp_history_generation(void) { return s_generation; }
GlInterpHistoryDiag interp_history_diag(void) { return GlInterpHistoryDiag{0, 0, 1, 0, 0}; }
