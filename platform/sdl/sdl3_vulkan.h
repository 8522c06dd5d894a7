// SDL3-shaped Vulkan calls on top of SDL2: instance extensions and the window surface.
#pragma once

#include <vulkan/vulkan.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

// The instance extensions the windows need, held until the next call; null on failure.
const char* const* SDL_Vulkan_GetInstanceExtensions(Uint32* count);
bool SDL_Vulkan_CreateSurface(SDL_Window* window, VkInstance instance, const VkAllocationCallbacks* allocator,
                              VkSurfaceKHR* surface);
