// Triangle preparation while geometry, native-wide projection and texture correction are not built:
// every triangle is drawn from its integer vertices without depth or perspective.
#include "gpu/backend.h"
#include "gpu/gp0_internal.h"
#include "gpu/opengl/gl_services.h"

void prepare_precise_triangle(int, int, int, const int32_t*, const int32_t*) {
    gr_set_perspective_triangle(0, 0.0f, 0.0f, 0.0f);
    if (gl_renderer_pgxp_render_wanted()) gr_set_depth_triangle(0, 0.0f, 0.0f, 0.0f);
    gr_set_precise_triangle(0, 0, 0, 0, 0, 0, 0);
}

void prepare_texture_triangle(int, int, int) { gr_set_perspective_triangle(0, 0.0f, 0.0f, 0.0f); }
