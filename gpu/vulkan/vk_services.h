// Vulkan renderer services used by the GPU front and the frame loop's present: its table and its
// presenter.
#pragma once

#include <cstdint>

#include "gpu/backend.h"

extern "C" {

// The Vulkan table, or null when Vulkan is unavailable.
const GpuBackend* vk_backend_get(void);

// Presenter. While the renderer is absent nothing is shown and the presents answer 0.
void vk_renderer_sync_cpu(void);
void vk_renderer_present_blank(void);
// A CPU-made 32-bit picture; a null picture presents black.
void vk_renderer_present_cpu(const uint32_t* pixels, int width, int height, int filter, int force_43);
int vk_renderer_present_vram(int x, int y, int width, int height, int filter, int force_43);
// The wide target of the displayed buffer; 0 when none matches.
int vk_renderer_present_wide(int x, int y, int height, int filter);
// 0 immediate, 1 vsync, -1 adaptive; the presenter applies the last one at its next present.
void vk_renderer_set_present_mode(int mode);
int vk_renderer_present_mode(void);

}  // extern "C"
