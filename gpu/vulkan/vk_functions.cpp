// Resolution of the Vulkan entry points by name.
#include "gpu/vulkan/vk_functions.h"

#include <cstring>

VkFunctions vkf{};

static const char* vk_refused_name = nullptr;

void vk_functions_refuse(const char* name) { vk_refused_name = name; }

template <typename Get, typename Owner>
static PFN_vkVoidFunction resolve_one(Get get, Owner owner, const char* name) {
    if (vk_refused_name != nullptr && std::strcmp(vk_refused_name, name) == 0) return nullptr;
    return get(owner, name);
}

#define VK_RESOLVE(name)                                                                 \
    vkf.name = reinterpret_cast<PFN_##name>(resolve_one(get, owner, #name));             \
    if (vkf.name == nullptr) return #name;

const char* vk_resolve_global(PFN_vkGetInstanceProcAddr get) {
    VkInstance owner = VK_NULL_HANDLE;
    VK_GLOBAL_FUNCTIONS(VK_RESOLVE)
    return nullptr;
}

const char* vk_resolve_instance(PFN_vkGetInstanceProcAddr get, VkInstance owner) {
    VK_INSTANCE_FUNCTIONS(VK_RESOLVE)
    return nullptr;
}

const char* vk_resolve_device(PFN_vkGetDeviceProcAddr get, VkDevice owner) {
    VK_DEVICE_FUNCTIONS(VK_RESOLVE)
    return nullptr;
}
#undef VK_RESOLVE
