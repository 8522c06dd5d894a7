// Vulkan renderer settings the front end hands over, and the device's creation. This build has no
// Vulkan renderer: the device is never made.
#pragma once

extern "C" {

void vk_renderer_set_display_aspect(int width, int height);
// 1 when the device was made for the window (an SDL window); 0 here, as no renderer exists.
int vk_renderer_init_context(void* window);

}  // extern "C"
