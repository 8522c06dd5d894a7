// GTE precision bookkeeping: invalidation of precise geometry when the guest timeline jumps.
// Geometry correction and precision epochs are not kept yet: only the shadows are dropped.
#include "gpu/gte/gte_precision.h"

#include "gpu/pgxp/pgxp.h"

extern "C" void gte_precision_timeline_invalidate(void) { pgxp_invalidate_all(); }
