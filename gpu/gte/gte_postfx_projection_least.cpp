// Stands in for the projection publication until its owner is built: publication is never on.
#include "gpu/gte/gte_postfx_projection.h"

extern "C" int gte_postfx_projection_read(GtePostfxProjection*) { return 0; }
