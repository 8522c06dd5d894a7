// The surfaces generated frames are drawn into: a scaled VRAM surface of the renderer's own kind,
// made at the scale the renderer's surface was made at. Render thread only.
#pragma once

#include <GL/glcorearb.h>

struct FgSurface {
    GLuint tex, rb, fbo;
    int scale;  // the allocation scale; 0 = none
};

// Makes sure the 4:3 generation surface exists for the renderer's surface scale (recreated when it
// changed; a new one is cleared by fg_surface_warm). `wide` asks for the widescreen surface too,
// which this renderer does not generate: 0 then, as when an allocation failed.
int fg_surfaces_ensure(int wide);
const FgSurface* fg_surface(void);
// Clears colour to (0, 0, 0, 0), stencil to 0 and depth to 1, and lets the cost estimator skip
// the next two samples.
void fg_surface_warm(GLuint framebuffer);
