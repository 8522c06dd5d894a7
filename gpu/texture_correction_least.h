// Stand-in until the GPU enhancement switches are built: texture correction and the rule that
// decides whether precise geometry is on.
#pragma once

extern "C" {

void gpu_texture_correction_set(int on);
int gpu_texture_correction_enabled(void);
// Precise geometry on while geometry correction, texture correction or precise NCLIP wants it.
void gpu_pgxp_rederive_enable(void);

}  // extern "C"
