// Render-pass support of the GPU: the checkpoint of the drawing state around a mod's render pass,
// the GPU state hash, and the projective scope a pass opens on precise geometry.
#pragma once

#include <cstdint>

extern "C" {

// 1 when the register image and the widescreen presentation state were saved; 0 changes nothing
// (the section does not fit the 512-byte buffer, as with the timed queue on).
int gpu_pass_checkpoint_save(void);
// Puts the last checkpoint back and pushes the drawing state to the renderer; a checkpoint
// restores once.
void gpu_pass_checkpoint_restore(void);
// 64-bit hash of the register image and the GPUSTAT read count; 0 when none can be formed.
uint64_t gpu_pass_state_hash(void);

// 1 when projective rendering is off or the scope is open; 0 when precise geometry refused it.
int gpu_render_projective_begin(void);
void gpu_render_projective_end(void);
// Projective rendering wanted, its scope open and a render pass running.
int gpu_render_projective_enabled(void);

}  // extern "C"
