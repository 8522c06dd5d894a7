// SDL3-shaped Vulkan calls on top of SDL2.
#include "platform/sdl/sdl3_vulkan.h"

const char* const* SDL_Vulkan_GetInstanceExtensions(Uint32* count) {
    static const char* names[64];
    unsigned int n = 0;
    if (!SDL_Vulkan_GetInstanceExtensions(nullptr, &n, nullptr)) return nullptr;
    if (n > 64) n = 64;
    if (!SDL_Vulkan_GetInstanceExtensions(nullptr, &n, names)) return nullptr;
    if (count != nullptr) *count = n;
    return names;
}

bool SDL_Vulkan_CreateSurface(SDL_Window* window, VkInstance instance, const VkAllocationCallbacks*,
                              VkSurfaceKHR* surface) {
    return SDL_Vulkan_CreateSurface(window, instance, surface) == SDL_TRUE;
}
