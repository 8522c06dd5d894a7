// Stands in for HD movie replacement until its owner is built: no movie has a replacement.
#include "gpu/hd_textures/fmv_hd_least.h"

extern "C" {

int gpu_fmv_hd_lookup(const uint32_t*, int, int, int, const GpuFmvPosition*, GpuFmvHdFrame*) { return 0; }
void gpu_fmv_hd_reset_tracking(void) {}

}  // extern "C"
