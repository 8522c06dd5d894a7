// Stand-in until precise geometry's shadows and precision epochs are built: geometry correction is
// off, no word has a precise value, the projective scope always opens, and the switches and notes
// change nothing.
#include "gpu/precise_geometry_least.h"

extern "C" void pgxp_set_enabled(int) {}
extern "C" void pgxp_set_projection_tracking(int) {}

extern "C" int pgxp_projective_scope_begin(PgxpProjectiveScope* scope) {
    scope->open = 1;
    return 1;
}

extern "C" void pgxp_projective_scope_end(PgxpProjectiveScope* scope) { scope->open = 0; }
extern "C" int gte_geometry_correction_enabled(void) { return 0; }
extern "C" int pgxp_get_precise_vertex(uint32_t, uint32_t, int32_t, int32_t, int32_t*, int32_t*, uint32_t*) { return 0; }
extern "C" float pgxp_get_unclamped_depth(uint32_t, uint32_t) { return 0.0f; }
extern "C" int gte_precision_load_word(uint32_t, uint32_t, int32_t*, int32_t*, uint32_t*) { return 0; }
extern "C" void pgxp_note_triangle(int) {}
extern "C" void pgxp_note_triangle_detail(uint32_t, uint32_t, uint32_t, const PgxpTriangleVertexDetail*) {}
