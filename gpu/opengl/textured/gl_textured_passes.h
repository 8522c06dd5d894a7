// Draw state of the textured program: its uniforms, texture units and the blend, mask and
// bloom-source passes of one batch.
#pragma once

#include <GL/glcorearb.h>

// Units 0..2: u_vram, u_palette and u_hd_texture (0 binds the default texture).
void bind_textured_resources(GLuint unit0, GLuint unit1, GLuint unit2);
// Draws n vertices of the bound textured batch in the passes its draw class needs, then leaves the
// state of the last colour pass for a following depth pass.
void tex_draw_passes_ex(int n, int draw_class, int set_mask, int check_mask, int main_batch, int bloom_mode);
// Writes the anisotropy setting into the textured program's u_aniso.
void tex_apply_anisotropy(void);
// The textured program's own uniform u_semipass (the depth pass resets it).
void tex_set_semipass(int pass);
