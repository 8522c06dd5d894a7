// Stand-in until the post-effect projection publication is built: publication is never on.
#include "gpu/gte/gte_postfx_projection.h"

extern "C" int gte_postfx_projection_read(GtePostfxProjection*) { return 0; }
