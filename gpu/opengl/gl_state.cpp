// The OpenGL renderer's shared file-level state.
#include "gpu/opengl/gl_internal.h"

GlContextState g_gl_ctx;
GlScaleState g_gl_scale;
GlObjects g_gl;
GlUniforms g_gl_u;
GlDrawState g_glb;
GlFlatBatch g_flat_batch;
GlCoherence g_gl_coh;
GlPresentState g_gl_present;
GlSiteEntry g_gl_sites[2][kSiteTable];
