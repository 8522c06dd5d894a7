// Stand-in until the replacement-texture front's draw lookups are built: no image, and its counters
// of applied and cached replacements count nothing.
#include "gpu/opengl/hd_textures_least.h"

extern "C" {

int gpu_hd_textures_acquire_gl_draw(uint16_t, int, int, const int*, uint32_t, int, GpuHdImage*) { return 0; }

void gpu_hd_textures_release_image(GpuHdImage* image) { *image = GpuHdImage{}; }
void gpu_hd_textures_note_applied(void) {}
void gpu_hd_textures_note_gl_cache(int) {}

}  // extern "C"
