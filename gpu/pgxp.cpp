// Precise geometry: no word shadows are kept yet, so there is nothing to invalidate.
#include "gpu/pgxp.h"

extern "C" void pgxp_invalidate_word(uint32_t) {}
