// GLSL sources of the textured draw program (version 330; outputs "frag" and "blend_factor").
#pragma once

const char* gl_textured_vertex_source(void);
const char* gl_textured_fragment_source(void);
