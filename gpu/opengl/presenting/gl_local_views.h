// The present quad (a source area of a texture drawn into a window rectangle, used by every present
// path of the renderer) and the local layout that repeats the presented picture once per local view.
#pragma once

#include <GL/glcorearb.h>

// Draws the source area (sx, sy, sw, sh; source units) of a texture of tex_w x tex_h source units
// into the window rectangle (dx, dy, dw, dh; bottom-left origin). scale: texels per source unit;
// flip: the source rows run top-down (VRAM pictures), also enabling scanlines and the expansion of
// the 5-bit channels to 8 bits; gamma: applies the post-processing gamma; smooth filters linearly.
// A source shrunk by more than 1.25 at scale 2 or more is resolved by area.
void present_target_quad(GLuint texture, int sx, int sy, int sw, int sh, int smooth, int dx, int dy, int dw, int dh,
                         float tex_w, float tex_h, int flip, int gamma, int scale);

struct GlLayoutRect {
    int x = 0, y = 0, w = 0, h = 0;  // window pixels, bottom-left origin
};
// The local layout of a presentation mode (2 pair, 3 grid, 4 triple) in a window: the centred area
// (8:3 for two views, 8:6 for three or four) and each view's rectangle; returns the view count.
int local_layout(int mode, int window_w, int window_h, GlLayoutRect* area, GlLayoutRect views[4]);
// With a local mode on and no render pass open, repeats the picture just drawn at (x, y, w, h) in
// every view of the local layout and returns the layout area through the arguments; otherwise
// changes nothing.
void local_pair_present_shared(int* x, int* y, int* w, int* h);
// Frees the shared-layout copy with the renderer.
void local_views_release_gl(void);
