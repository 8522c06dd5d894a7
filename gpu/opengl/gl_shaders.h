// GLSL sources of the renderer's own programs (the textured program's are in gl_textured.h).
#pragma once

extern const char* const kGlFlatVertex;
// The untextured fragment program, with the exact triangle walk.
const char* gl_flat_fragment_source(void);
extern const char* const kGlCopyVertex;
extern const char* const kGlWideCopyVertex;
extern const char* const kGlCopyFragment;
extern const char* const kGlFullVertex;
extern const char* const kGlPackFragment;
extern const char* const kGlStencilFragment;
extern const char* const kGlPresentVertex;
extern const char* const kGlPresentFragment;
// The present's plain case alone: the picture sampled, 5-bit expansion when asked, no filter
// kernel, chroma, scanlines or gamma. Drivers that run every branch of the full present shader
// (Mesa's llvmpipe) pay for all of them otherwise.
extern const char* const kGlPresentPlainFragment;
extern const char* const kGlInterpFragment;
