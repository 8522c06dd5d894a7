// Drawing of a source rectangle into the window, owned by the local views.
#pragma once

#include <GL/glcorearb.h>

// Draws texels (sx, sy, sw, sh) of a texture of tex_w x tex_h into the window rectangle (vx, vy,
// vw, vh; bottom-left origin) with the present program; smooth filters linearly.
void present_target_quad(GLuint texture, int tex_w, int tex_h, int sx, int sy, int sw, int sh, int vx, int vy, int vw,
                         int vh, int smooth);
