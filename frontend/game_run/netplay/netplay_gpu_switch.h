// The netplay software-GPU switch: the software rasteriser becomes the authority for VRAM, with
// OpenGL presenting at the render scale (dual raster) or the SDL software present.
#pragma once

extern "C" {
// The entry a linked-in netplay session calls when it needs CPU-authoritative VRAM; nothing in this
// program calls it.
void psx_frontend_netplay_force_sw_gpu(void);
// 1 while OpenGL presents under the software authority (dual raster).
int netplay_gl_dual_quality(void);
}
