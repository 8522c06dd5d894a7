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
extern const char* const kGlInterpFragment;
