// Stand-in until the precise-geometry shadows are built: the GTE-side hooks and the suppression
// bracket record nothing, and GTE_HOOKS_PGXP (gpu/gte/gte_hooks.h) stays clear.
#include "gpu/pgxp/pgxp.h"

extern "C" void pgxp_gte_reg_written(uint32_t, uint32_t) {}
extern "C" void pgxp_gte_op_end(uint32_t) {}
extern "C" void pgxp_gte_push_sxy(int32_t, int32_t, uint32_t, uint32_t) {}
extern "C" void pgxp_gte_mvmva(const PGXPMvmvaRecord*) {}
extern "C" void pgxp_invalidate_all(void) {}
extern "C" void pgxp_suppress_begin(void) {}
extern "C" void pgxp_suppress_end(void) {}
