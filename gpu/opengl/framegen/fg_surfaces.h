// The surfaces generated frames are drawn into: a scaled VRAM surface and, for wide frames, a
// widescreen surface of the renderer's own kinds, made at the scale the renderer's surface was made
// at. Render thread only.
#pragma once

#include <GL/glcorearb.h>

struct FgSurface {
    GLuint tex, rb, fbo;
    int scale;       // the allocation scale; 0 = none
    int wide_width;  // the widescreen surface's wide width; 0 for the 4:3 one
};

// Makes sure the 4:3 generation surface exists for the renderer's surface scale and, when `wide` is
// set, the widescreen one for that scale and the current wide width (each recreated when its scale
// or wide width changed; a new one is cleared by fg_surface_warm). 0 when one could not be made (or
// no wide width is set): it is then absent.
int fg_surfaces_ensure(int wide);
const FgSurface* fg_surface(void);
const FgSurface* fg_surface_wide(void);
// Clears colour to (0, 0, 0, 0), stencil to 0 and depth to 1, and lets the cost estimator skip
// the next two samples.
void fg_surface_warm(GLuint framebuffer);
