// Vulkan renderer settings the front end hands over, and the device's creation.
#pragma once

extern "C" {

// The display aspect of the present letterbox; a non-positive value stores 4:3.
void vk_renderer_set_display_aspect(int width, int height);
// 1 when the device was made for the window (an SDL window made with SDL_WINDOW_VULKAN); 0 after
// one "psxzorv: vulkan: ..." line otherwise.
int vk_renderer_init_context(void* window);

}  // extern "C"
