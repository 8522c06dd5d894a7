// Vulkan renderer settings: with no Vulkan renderer in this build nothing reads them.
#include "gpu/vulkan/vk_settings.h"

extern "C" {

void vk_renderer_set_display_aspect(int, int) {}
int vk_renderer_init_context(void*) { return 0; }

}  // extern "C"
