// Stands in for the mask-stencil rebuild of the scaled surfaces until their owner is built.
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"

void rebuild_mask_stencils(void) { g_gl_coh.mask_stencil_current = 1; }
