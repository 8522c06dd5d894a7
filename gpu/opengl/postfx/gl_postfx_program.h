// The texts a post-processing pass program is built from: the fixed vertex stage and the fragment
// text assembled around a pass's shader.
#pragma once

#include "gpu/opengl/postfx/gl_postfx_preset.h"

// One triangle over the whole output from the vertex index alone; v_uv from u_uv_rect.
extern const char* const kPfxPassVertex;

// The prelude, one sampler per input, the preset's uniforms (unless the shader declares the same
// type and name itself) and the shader: a malloc'd text the caller frees, or null when the pass has
// no shader or memory ran out.
char* pfx_pass_fragment_text(const PfxPass* pass);
