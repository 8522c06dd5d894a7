// Vulkan renderer services used by the GPU front: its table.
#pragma once

#include "gpu/backend.h"

extern "C" {

// The Vulkan table, or null when Vulkan is unavailable.
const GpuBackend* vk_backend_get(void);

}  // extern "C"
