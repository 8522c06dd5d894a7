// The Vulkan renderer is not built yet: it reports itself unavailable and its presenter shows
// nothing; only the requested present mode is kept.
#include "gpu/vulkan/vk_services.h"

static int vk_present_mode = 0;

extern "C" const GpuBackend* vk_backend_get(void) { return nullptr; }

extern "C" void vk_renderer_sync_cpu(void) {}
extern "C" void vk_renderer_present_blank(void) {}
extern "C" void vk_renderer_present_cpu(const uint32_t*, int, int, int, int) {}
extern "C" int vk_renderer_present_vram(int, int, int, int, int, int) { return 0; }
extern "C" int vk_renderer_present_wide(int, int, int, int) { return 0; }
extern "C" void vk_renderer_set_present_mode(int mode) { vk_present_mode = mode; }
extern "C" int vk_renderer_present_mode(void) { return vk_present_mode; }
