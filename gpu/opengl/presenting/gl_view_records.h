// The double-buffered view records of stereo pairs and local views, the presentation mode shared by
// stereo and the local layouts, the local mode switches and the publish of three or four views.
#pragma once

#include <cstdint>

struct GlViewRecord {
    uint32_t texture[4] = {0, 0, 0, 0}, framebuffer[4] = {0, 0, 0, 0};  // RGBA8 view images
    int width[4] = {0, 0, 0, 0}, height[4] = {0, 0, 0, 0};
    int rect_x = 0, rect_y = 0, rect_w = 0, rect_h = 0;  // the last eye or view transaction's rectangle
    uint32_t staged_mask = 0;  // bit i: view i captured
    int view_count = 0;
    uint64_t pair_id = 0, guest_cycle = 0;
    int32_t offsets[4][3] = {};
};

struct GlViews {
    GlViewRecord records[2];
    int published_index = 0;  // the other record stages
    int published = 0;
    int mode = 0;  // 0 off, 1 stereo side by side, 2 local pair, 3 local grid, 4 local triple
    uint64_t presents = 0;  // presents of a published set
};

extern GlViews g_gl_views;

inline GlViewRecord& gl_views_staging() { return g_gl_views.records[1 - g_gl_views.published_index]; }
// Views a presentation mode shows: 3 for the triple, 4 for the grid, 2 otherwise.
inline int gl_views_mode_count(int mode) { return mode == 4 ? 3 : (mode == 3 ? 4 : 2); }

extern "C" {

// Each sets its local mode (on) or turns the presentation off; a change drops the published views.
// Return 1.
int gl_renderer_local_pair_set_presentation(int on);
int gl_renderer_local_grid_set_presentation(int on);
int gl_renderer_local_triple_set_presentation(int on);
// Publishes the staged three or four views (offsets: count x 3 values); 0 when count is not 3 or 4,
// the staged views are not exactly 0..count-1 or their sizes differ.
int gl_renderer_local_grid_publish(uint64_t pair_id, uint64_t guest_cycle, const int32_t* offsets, int count);

}  // extern "C"
