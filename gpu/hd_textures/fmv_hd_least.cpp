// Stand-in until HD movie replacement is built: no movie has a replacement.
#include "gpu/hd_textures/fmv_hd_least.h"

#include <cstring>

extern "C" {

int gpu_fmv_hd_lookup(const uint32_t*, int, int, int, const GpuFmvPosition*, GpuFmvHdFrame*) { return 0; }
void gpu_fmv_hd_reset_tracking(void) {}
int gpu_fmv_hd_debug_json(char* buffer, int size) {
    static const char kStatus[] = "{\"replacements\":0}";
    if (buffer == nullptr || size < static_cast<int>(sizeof kStatus)) return 0;
    std::memcpy(buffer, kStatus, sizeof kStatus);
    return static_cast<int>(sizeof kStatus) - 1;
}

}  // extern "C"
