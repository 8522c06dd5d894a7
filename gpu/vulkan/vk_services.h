// Vulkan renderer services used by the GPU front, the frame loop's present and the front end: its
// table, its presenter, its start and end and its frame statistics.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gpu/backend.h"

extern "C" {

extern const GpuBackend VK_BACKEND;

// The Vulkan table.
const GpuBackend* vk_backend_get(void);

// Destroys everything made so far; safe when the start failed or never ran.
void vk_renderer_shutdown(void);
// Reads the device's VRAM back into the CPU copy when drawing made it newer.
void vk_renderer_sync_cpu(void);
// The CPU copy becomes the device's VRAM again (after a state load).
void vk_renderer_restage_vram_after_savestate(void);

// Presenter. Before the renderer is ready nothing is shown and the presents answer 0.
void vk_renderer_present_blank(void);
// A CPU-made 32-bit picture; a null picture presents black.
void vk_renderer_present_cpu(const uint32_t* pixels, int width, int height, int filter, int force_43);
int vk_renderer_present_vram(int x, int y, int width, int height, int filter, int force_43);
// The wide target of the displayed buffer; 0 when none matches.
int vk_renderer_present_wide(int x, int y, int height, int filter);
// 0 immediate, otherwise synchronised; applied when the swapchain is next made.
void vk_renderer_set_present_mode(int mode);

// The last n frame records as a JSON array; returns the characters written (at most size - 1),
// and sets *truncated when records or the closing bracket did not fit.
size_t vk_perf_json(char* buffer, size_t size, int n, int* truncated);

}  // extern "C"
