// GPU enhancement switches: perspective-correct texturing, native-wide projection correction and
// projective rendering, which tie the renderers to precise geometry, and their counters.
#pragma once

#include <cstdint>

extern "C" {

// Texture correction on or off; precise geometry follows the switches that need it.
void gpu_texture_correction_set(int on);
int gpu_texture_correction_enabled(void);
// Precise geometry on while texture correction, geometry correction, precise NCLIP or native-wide
// projection correction needs it, off otherwise. Returns whether precise geometry is on afterwards
// (0 also when its shadow table could not be allocated).
int gpu_pgxp_rederive_enable(void);
// Triangles the software renderer drew with perspective weights.
uint64_t gpu_texture_correction_hits(void);
// Calls of the textured preparation, weights set, and the skips for correction off, a missing packet
// address and a missing precise value; null pointers are skipped.
void gpu_texture_correction_stats(uint64_t* calls, uint64_t* weighted, uint64_t* off, uint64_t* no_packet,
                                  uint64_t* no_precise);
// Sets the switch and zeroes its hit counter (clipped vertices recovered).
void psx_mod_set_native_wide_projection_correction(int on);
// The switch; the hit counter into `hits` when given.
int gpu_ws_native_wide_projection_correction(uint64_t* hits);
void psx_mod_set_native_wide_near_clip(int on);
void psx_mod_set_render_projective(int on);

}  // extern "C"

// Reads and counters of triangle preparation and the projective scope.
bool gpu_render_projective_wanted(void);
bool gpu_native_wide_correction_on(void);
enum GpuTextureCounter {
    GPU_TEX_CALLS = 0,
    GPU_TEX_WEIGHTED,
    GPU_TEX_SKIP_OFF,
    GPU_TEX_SKIP_NO_PACKET,
    GPU_TEX_SKIP_NO_PRECISE,
};
void gpu_texture_correction_count(GpuTextureCounter which);
void gpu_native_wide_correction_count_hit(void);
