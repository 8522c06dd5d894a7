// Mask-bit stencils of the renderer's surfaces: stencil bit 1 mirrors colour alpha (the mask bit).
#pragma once

#include <GL/glcorearb.h>

// Rebuilds one surface's mask-bit stencil from its colour, over the whole surface.
void rebuild_target_stencil(GLuint framebuffer, int width, int height);
