// The Vulkan renderer is not built yet: it reports itself unavailable.
#include "gpu/vulkan/vk_services.h"

extern "C" const GpuBackend* vk_backend_get(void) { return nullptr; }
