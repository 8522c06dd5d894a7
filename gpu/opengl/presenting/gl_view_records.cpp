// Local presentation modes and the publish of a staged view grid.
#include "gpu/opengl/presenting/gl_view_records.h"

#include "gpu/opengl/gl_neighbours.h"

GlViews g_gl_views;

namespace {

int set_mode(int mode) {
    if (g_gl_views.mode != mode) {
        g_gl_views.published = 0;
        g_gl_views.records[0].staged_mask = 0;
        g_gl_views.records[1].staged_mask = 0;
        g_gl_views.mode = mode;
    }
    return 1;
}

}  // namespace

int gl_renderer_local_pair_set_presentation(int on) {
    gl_acquire("local_pair_set_presentation");
    return set_mode(on ? 2 : 0);
}

int gl_renderer_local_grid_set_presentation(int on) {
    gl_acquire("local_grid_set_presentation");
    return set_mode(on ? 3 : 0);
}

int gl_renderer_local_triple_set_presentation(int on) {
    gl_acquire("local_triple_set_presentation");
    return set_mode(on ? 4 : 0);
}

int gl_renderer_local_grid_publish(uint64_t pair_id, uint64_t guest_cycle, const int32_t* offsets, int count) {
    gl_acquire("local_grid_publish");
    if (count != 3 && count != 4) return 0;
    GlViewRecord& s = gl_views_staging();
    if (s.staged_mask != (1u << count) - 1u) return 0;
    for (int i = 1; i < count; ++i) {
        if (s.width[i] != s.width[0] || s.height[i] != s.height[0]) return 0;
    }
    s.pair_id = pair_id;
    s.guest_cycle = guest_cycle;
    s.view_count = count;
    for (int i = 0; i < count; ++i) {
        for (int k = 0; k < 3; ++k) s.offsets[i][k] = offsets ? offsets[i * 3 + k] : 0;
    }
    g_gl_views.published_index = 1 - g_gl_views.published_index;
    g_gl_views.published = 1;
    return 1;
}
