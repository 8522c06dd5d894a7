// The present quad: a source area of a texture drawn into a window rectangle, used by every present
// path of the renderer.
#pragma once

#include <GL/glcorearb.h>

// Draws the source area (sx, sy, sw, sh; source units) of a texture of tex_w x tex_h source units
// into the window rectangle (dx, dy, dw, dh; bottom-left origin). scale: texels per source unit;
// flip: the source rows run top-down (VRAM pictures), also enabling scanlines; gamma: applies the
// post-processing gamma; smooth filters linearly. A source shrunk by more than 1.25 at scale 2 or
// more is resolved by area.
void present_target_quad(GLuint texture, int sx, int sy, int sw, int sh, int smooth, int dx, int dy, int dw, int dh,
                         float tex_w, float tex_h, int flip, int gamma, int scale);
