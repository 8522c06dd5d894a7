// The Vulkan renderer's start and end: loader, instance, device, swapchain, frame objects, images,
// render pass, descriptors, layouts, shader modules, the pack pipeline and the vertex buffers.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "gpu/vulkan/vk_internal.h"
#include "gpu/vulkan/vk_select.h"
#include "gpu/vulkan/vk_services.h"
#include "gpu/vulkan/vk_settings.h"
#include "platform/sdl/sdl3_vulkan.h"
#include "gpu/vulkan/spv_blit_frag.h"
#include "gpu/vulkan/spv_blit_vert.h"
#include "gpu/vulkan/spv_geo_frag.h"
#include "gpu/vulkan/spv_geo_tex_frag.h"
#include "gpu/vulkan/spv_geo_tex_vert.h"
#include "gpu/vulkan/spv_geo_vert.h"
#include "gpu/vulkan/spv_pack_comp.h"

VkRenderer g_vk = [] {
    VkRenderer r{};
    r.present_mode = 1;
    r.aspect_num = 4;
    r.aspect_den = 3;
    r.scale = 1;
    return r;
}();

void vk_log(const char* message) {
    std::printf("psxzorv: vulkan: %s\n", message);
    std::fflush(stdout);
}

static int fail(const char* message) {
    vk_log(message);
    return 0;
}

VkShaderModule vk_make_module(const uint32_t* words, size_t bytes) {
    auto info = vk_info<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    info.codeSize = bytes;
    info.pCode = words;
    VkShaderModule module = VK_NULL_HANDLE;
    if (vkf.vkCreateShaderModule(g_vk.device, &info, nullptr, &module) != VK_SUCCESS) return VK_NULL_HANDLE;
    return module;
}

int vk_create_swapchain(void) {
    VkSurfaceCapabilitiesKHR caps{};
    vkf.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(g_vk.physical, g_vk.surface, &caps);
    VkSurfaceFormatKHR formats[16];
    uint32_t format_count = 16;
    vkf.vkGetPhysicalDeviceSurfaceFormatsKHR(g_vk.physical, g_vk.surface, &format_count, formats);
    g_vk.surface_format = vk_choose_surface_format(formats, int(format_count));
    int ww = 0, wh = 0;
    if (g_vk.window != nullptr) SDL_GetWindowSizeInPixels(g_vk.window, &ww, &wh);
    g_vk.extent = vk_choose_extent(caps, ww, wh);
    VkPresentModeKHR modes[8];
    uint32_t mode_count = 8;
    vkf.vkGetPhysicalDeviceSurfacePresentModesKHR(g_vk.physical, g_vk.surface, &mode_count, modes);
    auto info = vk_info<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
    info.surface = g_vk.surface;
    info.minImageCount = vk_choose_image_count(caps);
    info.imageFormat = g_vk.surface_format.format;
    info.imageColorSpace = g_vk.surface_format.colorSpace;
    info.imageExtent = g_vk.extent;
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = caps.currentTransform;
    info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    info.presentMode = vk_choose_present_mode(g_vk.present_mode, modes, int(mode_count));
    info.clipped = VK_TRUE;
    if (vkf.vkCreateSwapchainKHR(g_vk.device, &info, nullptr, &g_vk.swapchain) != VK_SUCCESS) {
        g_vk.swapchain = VK_NULL_HANDLE;
        return fail("vkCreateSwapchainKHR failed");
    }
    g_vk.swap_count = kVkMaxSwapImages;
    vkf.vkGetSwapchainImagesKHR(g_vk.device, g_vk.swapchain, &g_vk.swap_count, g_vk.swap_images);
    return 1;
}

void vk_release_swap_targets(void) {
    for (int i = 0; i < kVkMaxSwapImages; ++i) {
        if (g_vk.swap_framebuffers[i]) vkf.vkDestroyFramebuffer(g_vk.device, g_vk.swap_framebuffers[i], nullptr);
        if (g_vk.swap_views[i]) vkf.vkDestroyImageView(g_vk.device, g_vk.swap_views[i], nullptr);
        g_vk.swap_framebuffers[i] = VK_NULL_HANDLE;
        g_vk.swap_views[i] = VK_NULL_HANDLE;
    }
}

void vk_destroy_swapchain(void) {
    vk_release_swap_targets();
    if (g_vk.swapchain) vkf.vkDestroySwapchainKHR(g_vk.device, g_vk.swapchain, nullptr);
    g_vk.swapchain = VK_NULL_HANDLE;
    g_vk.swap_count = 0;
}

static int choose_device(void) {
    VkPhysicalDevice devices[8];
    uint32_t count = 8;
    vkf.vkEnumeratePhysicalDevices(g_vk.instance, &count, devices);
    if (count == 0) return fail("no Vulkan physical devices");
    VkQueueFamilyProperties families[8][16];
    VkBool32 present[8][16];
    VkDeviceOffer offers[8];
    for (uint32_t d = 0; d < count; ++d) {
        VkPhysicalDeviceProperties props{};
        vkf.vkGetPhysicalDeviceProperties(devices[d], &props);
        uint32_t n = 16;
        vkf.vkGetPhysicalDeviceQueueFamilyProperties(devices[d], &n, families[d]);
        for (uint32_t f = 0; f < n; ++f) {
            present[d][f] = VK_FALSE;
            vkf.vkGetPhysicalDeviceSurfaceSupportKHR(devices[d], f, g_vk.surface, &present[d][f]);
        }
        offers[d] = {props.deviceType, int(n), families[d], present[d]};
    }
    const VkDeviceChoice choice = vk_choose_device(offers, int(count));
    if (choice.device < 0) return fail("no graphics+present queue family");
    g_vk.physical = devices[choice.device];
    g_vk.family = uint32_t(choice.family);
    vkf.vkGetPhysicalDeviceMemoryProperties(g_vk.physical, &g_vk.memory_props);
    VkPhysicalDeviceProperties props{};
    vkf.vkGetPhysicalDeviceProperties(g_vk.physical, &props);
    g_vk.max_viewport[0] = props.limits.maxViewportDimensions[0];
    g_vk.max_viewport[1] = props.limits.maxViewportDimensions[1];
    g_vk.viewport_low = props.limits.viewportBoundsRange[0];
    std::printf("psxzorv: vulkan: device = %s\n", props.deviceName);
    return 1;
}

static int create_device(void) {
    const float priority = 1.0f;
    auto queue = vk_info<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    queue.queueFamilyIndex = g_vk.family;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    const char* extension = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
    auto info = vk_info<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queue;
    info.enabledExtensionCount = 1;
    info.ppEnabledExtensionNames = &extension;
    // The triangle walk of the geometry shaders steps 32.32 edges in 64-bit integers.
    VkPhysicalDeviceFeatures features{};
    features.shaderInt64 = VK_TRUE;
    info.pEnabledFeatures = &features;
    if (vkf.vkCreateDevice(g_vk.physical, &info, nullptr, &g_vk.device) != VK_SUCCESS) {
        g_vk.device = VK_NULL_HANDLE;
        return fail("vkCreateDevice failed");
    }
    if (const char* missing = vk_resolve_device(vkf.vkGetDeviceProcAddr, g_vk.device)) {
        char line[128];
        std::snprintf(line, sizeof line, "missing %s", missing);
        return fail(line);
    }
    vkf.vkGetDeviceQueue(g_vk.device, g_vk.family, 0, &g_vk.queue);
    auto pool = vk_info<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    pool.queueFamilyIndex = g_vk.family;
    pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    if (vkf.vkCreateCommandPool(g_vk.device, &pool, nullptr, &g_vk.frame_pool) != VK_SUCCESS)
        return fail("vkCreateCommandPool failed");
    pool.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    if (vkf.vkCreateCommandPool(g_vk.device, &pool, nullptr, &g_vk.work_pool) != VK_SUCCESS)
        return fail("vkCreateCommandPool(work) failed");
    return 1;
}

static int create_sync_objects(void) {
    auto alloc = vk_info<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    alloc.commandPool = g_vk.frame_pool;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = 2;
    if (vkf.vkAllocateCommandBuffers(g_vk.device, &alloc, g_vk.frame_cmd) != VK_SUCCESS)
        return fail("vkAllocateCommandBuffers failed");
    auto sem = vk_info<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
    auto fence = vk_info<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    fence.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    for (int i = 0; i < 2; ++i) {
        if (vkf.vkCreateSemaphore(g_vk.device, &sem, nullptr, &g_vk.image_available[i]) != VK_SUCCESS ||
            vkf.vkCreateSemaphore(g_vk.device, &sem, nullptr, &g_vk.render_finished[i]) != VK_SUCCESS ||
            vkf.vkCreateFence(g_vk.device, &fence, nullptr, &g_vk.frame_fence[i]) != VK_SUCCESS)
            return fail("sync object creation failed");
    }
    return 1;
}

static void clear_colour(VkCommandBuffer cmd, VkTrackedImage& image, VkImageLayout final_layout) {
    vk_img_to(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    const VkClearColorValue zero{};
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkf.vkCmdClearColorImage(cmd, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
    vk_img_to(cmd, image, final_layout);
}

void vk_clear_depth(VkCommandBuffer cmd, VkImage image) {
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, 0, 1, 0, 1};
    auto b = vk_info<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    b.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    b.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = range;
    vkf.vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                             nullptr, 1, &b);
    const VkClearDepthStencilValue zero{0.0f, 0};
    vkf.vkCmdClearDepthStencilImage(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
    b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    b.newLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    b.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    vkf.vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &b);
}

static int create_images(void) {
    const uint32_t s = uint32_t(g_vk.scale), w = 1024 * s, h = 512 * s;
    {
        // The colour image reports its own failures.
        auto info = vk_info<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
        info.imageType = VK_IMAGE_TYPE_2D;
        info.format = VK_FORMAT_R8G8B8A8_UNORM;
        info.extent = {w, h, 1};
        info.mipLevels = info.arrayLayers = 1;
        info.samples = VK_SAMPLE_COUNT_1_BIT;
        info.tiling = VK_IMAGE_TILING_OPTIMAL;
        info.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                     VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        if (vkf.vkCreateImage(g_vk.device, &info, nullptr, &g_vk.colour.image) != VK_SUCCESS) {
            g_vk.colour.image = VK_NULL_HANDLE;
            return fail("vram image create failed");
        }
        VkMemoryRequirements req{};
        vkf.vkGetImageMemoryRequirements(g_vk.device, g_vk.colour.image, &req);
        const int type = vk_memory_type(req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        if (type < 0) return fail("no device-local memory");
        auto alloc = vk_info<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
        alloc.allocationSize = req.size;
        alloc.memoryTypeIndex = uint32_t(type);
        if (vkf.vkAllocateMemory(g_vk.device, &alloc, nullptr, &g_vk.colour.memory) != VK_SUCCESS) {
            g_vk.colour.memory = VK_NULL_HANDLE;
            return fail("vram memory alloc failed");
        }
        vkf.vkBindImageMemory(g_vk.device, g_vk.colour.image, g_vk.colour.memory, 0);
        g_vk.colour.layout = VK_IMAGE_LAYOUT_UNDEFINED;
        VkCommandBuffer cmd = begin_oneshot();
        if (cmd == VK_NULL_HANDLE) return fail("vkAllocateCommandBuffers failed");
        clear_colour(cmd, g_vk.colour, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        g_vk.pending_work = true;
        auto view = vk_info<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
        view.image = g_vk.colour.image;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = VK_FORMAT_R8G8B8A8_UNORM;
        view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        if (vkf.vkCreateImageView(g_vk.device, &view, nullptr, &g_vk.colour.view) != VK_SUCCESS) {
            g_vk.colour.view = VK_NULL_HANDLE;
            return fail("vram image view failed");
        }
    }
    if (!make_image(VK_FORMAT_R16_UINT, 1024, 512,
                    VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                        VK_IMAGE_USAGE_STORAGE_BIT,
                    VK_IMAGE_ASPECT_COLOR_BIT, &g_vk.raw, true))
        return 0;
    VkFormatProperties d24{}, d32{};
    vkf.vkGetPhysicalDeviceFormatProperties(g_vk.physical, VK_FORMAT_D24_UNORM_S8_UINT, &d24);
    vkf.vkGetPhysicalDeviceFormatProperties(g_vk.physical, VK_FORMAT_D32_SFLOAT_S8_UINT, &d32);
    g_vk.depth_format = vk_choose_depth_format(d24.optimalTilingFeatures, d32.optimalTilingFeatures);
    if (!make_image(g_vk.depth_format, w, h,
                    VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                    VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, &g_vk.depth, true))
        return 0;
    if (!make_image(VK_FORMAT_R8G8B8A8_UNORM, w, h, VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                    VK_IMAGE_ASPECT_COLOR_BIT, &g_vk.scratch, true))
        return 0;
    if (!make_image(VK_FORMAT_R8G8B8A8_UNORM, 1024, 512, VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                    VK_IMAGE_ASPECT_COLOR_BIT, &g_vk.upload, true))
        return 0;
    VkCommandBuffer cmd = begin_oneshot();
    if (cmd == VK_NULL_HANDLE) return fail("vkAllocateCommandBuffers failed");
    clear_colour(cmd, g_vk.raw, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    vk_clear_depth(cmd, g_vk.depth.image);
    g_vk.depth.layout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    g_vk.pending_work = true;
    return 1;
}

static int create_render_pass(void) {
    VkAttachmentDescription att[2]{};
    att[0].format = VK_FORMAT_R8G8B8A8_UNORM;
    att[0].samples = VK_SAMPLE_COUNT_1_BIT;
    att[0].loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    att[0].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    att[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    att[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    att[0].initialLayout = att[0].finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    att[1].format = g_vk.depth_format;
    att[1].samples = VK_SAMPLE_COUNT_1_BIT;
    att[1].loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    att[1].storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    att[1].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    att[1].stencilStoreOp = VK_ATTACHMENT_STORE_OP_STORE;
    att[1].initialLayout = att[1].finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    const VkAttachmentReference colour_ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    const VkAttachmentReference depth_ref{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkSubpassDescription sub{};
    sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    sub.colorAttachmentCount = 1;
    sub.pColorAttachments = &colour_ref;
    sub.pDepthStencilAttachment = &depth_ref;
    auto info = vk_info<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
    info.attachmentCount = 2;
    info.pAttachments = att;
    info.subpassCount = 1;
    info.pSubpasses = &sub;
    if (vkf.vkCreateRenderPass(g_vk.device, &info, nullptr, &g_vk.render_pass) != VK_SUCCESS)
        return fail("render pass failed");
    const VkImageView views[2] = {g_vk.colour.view, g_vk.depth.view};
    auto fb = vk_info<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
    fb.renderPass = g_vk.render_pass;
    fb.attachmentCount = 2;
    fb.pAttachments = views;
    fb.width = 1024 * uint32_t(g_vk.scale);
    fb.height = 512 * uint32_t(g_vk.scale);
    fb.layers = 1;
    if (vkf.vkCreateFramebuffer(g_vk.device, &fb, nullptr, &g_vk.framebuffer) != VK_SUCCESS)
        return fail("framebuffer failed");
    return 1;
}

static int create_descriptors(void) {
    auto sampler = vk_info<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    sampler.magFilter = sampler.minFilter = VK_FILTER_NEAREST;
    sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    if (vkf.vkCreateSampler(g_vk.device, &sampler, nullptr, &g_vk.sampler) != VK_SUCCESS) return fail("sampler failed");
    VkDescriptorSetLayoutBinding bindings[2]{};
    bindings[0] = {0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
    auto dsl = vk_info<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    dsl.bindingCount = 1;
    dsl.pBindings = bindings;
    if (vkf.vkCreateDescriptorSetLayout(g_vk.device, &dsl, nullptr, &g_vk.dsl_tex) != VK_SUCCESS) return fail("dsl tex");
    if (vkf.vkCreateDescriptorSetLayout(g_vk.device, &dsl, nullptr, &g_vk.dsl_blit) != VK_SUCCESS)
        return fail("dsl blit");
    bindings[0].stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
    bindings[1] = {1, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
    dsl.bindingCount = 2;
    if (vkf.vkCreateDescriptorSetLayout(g_vk.device, &dsl, nullptr, &g_vk.dsl_pack) != VK_SUCCESS)
        return fail("dsl pack");
    const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 66},
                                           {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1}};
    auto pool = vk_info<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    pool.maxSets = 66;
    pool.poolSizeCount = 2;
    pool.pPoolSizes = sizes;
    if (vkf.vkCreateDescriptorPool(g_vk.device, &pool, nullptr, &g_vk.desc_pool) != VK_SUCCESS) return fail("desc pool");
    const VkDescriptorSetLayout pair[2] = {g_vk.dsl_tex, g_vk.dsl_pack};
    auto alloc = vk_info<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    alloc.descriptorPool = g_vk.desc_pool;
    alloc.descriptorSetCount = 2;
    alloc.pSetLayouts = pair;
    VkDescriptorSet sets[2];
    if (vkf.vkAllocateDescriptorSets(g_vk.device, &alloc, sets) != VK_SUCCESS) return fail("desc set alloc");
    g_vk.tex_set = sets[0];
    g_vk.pack_set = sets[1];
    VkDescriptorSetLayout blits[kVkBlitSets];
    for (auto& l : blits) l = g_vk.dsl_blit;
    alloc.descriptorSetCount = kVkBlitSets;
    alloc.pSetLayouts = blits;
    if (vkf.vkAllocateDescriptorSets(g_vk.device, &alloc, g_vk.blit_sets) != VK_SUCCESS) return fail("blit set alloc");
    const VkDescriptorImageInfo raw{g_vk.sampler, g_vk.raw.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    const VkDescriptorImageInfo colour{g_vk.sampler, g_vk.colour.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    const VkDescriptorImageInfo storage{VK_NULL_HANDLE, g_vk.raw.view, VK_IMAGE_LAYOUT_GENERAL};
    VkWriteDescriptorSet writes[3]{};
    for (auto& w : writes) {
        w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        w.descriptorCount = 1;
        w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    }
    writes[0].dstSet = g_vk.tex_set;
    writes[0].pImageInfo = &raw;
    writes[1].dstSet = g_vk.pack_set;
    writes[1].pImageInfo = &colour;
    writes[2].dstSet = g_vk.pack_set;
    writes[2].dstBinding = 1;
    writes[2].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    writes[2].pImageInfo = &storage;
    vkf.vkUpdateDescriptorSets(g_vk.device, 3, writes, 0, nullptr);
    return 1;
}

static int make_layout(const VkDescriptorSetLayout* set, VkShaderStageFlags stages, uint32_t size,
                       VkPipelineLayout* out, const char* message) {
    const VkPushConstantRange range{stages, 0, size};
    auto info = vk_info<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    info.setLayoutCount = set != nullptr ? 1 : 0;
    info.pSetLayouts = set;
    info.pushConstantRangeCount = 1;
    info.pPushConstantRanges = &range;
    if (vkf.vkCreatePipelineLayout(g_vk.device, &info, nullptr, out) != VK_SUCCESS) {
        *out = VK_NULL_HANDLE;
        return fail(message);
    }
    return 1;
}

static int create_pipeline_objects(void) {
    const VkShaderStageFlags vf = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    if (!make_layout(nullptr, VK_SHADER_STAGE_VERTEX_BIT, 20, &g_vk.pl_geo, "pl geo") ||
        !make_layout(&g_vk.dsl_tex, vf, 48, &g_vk.pl_tex, "pl tex") ||
        !make_layout(&g_vk.dsl_blit, vf, 48, &g_vk.pl_blit, "pl blit") ||
        !make_layout(&g_vk.dsl_pack, VK_SHADER_STAGE_COMPUTE_BIT, 12, &g_vk.pl_pack, "pl pack"))
        return 0;
    g_vk.geo_vert = vk_make_module(spv_geo_vert, sizeof spv_geo_vert);
    g_vk.geo_frag = vk_make_module(spv_geo_frag, sizeof spv_geo_frag);
    g_vk.tex_vert = vk_make_module(spv_geo_tex_vert, sizeof spv_geo_tex_vert);
    g_vk.tex_frag = vk_make_module(spv_geo_tex_frag, sizeof spv_geo_tex_frag);
    g_vk.blit_vert = vk_make_module(spv_blit_vert, sizeof spv_blit_vert);
    g_vk.blit_frag = vk_make_module(spv_blit_frag, sizeof spv_blit_frag);
    if (!g_vk.geo_vert || !g_vk.geo_frag || !g_vk.tex_vert || !g_vk.tex_frag || !g_vk.blit_vert || !g_vk.blit_frag)
        return fail("shader module failed");
    VkShaderModule pack = vk_make_module(spv_pack_comp, sizeof spv_pack_comp);
    if (pack == VK_NULL_HANDLE) return fail("pack module failed");
    auto info = vk_info<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
    info.stage = vk_info<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = pack;
    info.stage.pName = "main";
    info.layout = g_vk.pl_pack;
    const VkResult r = vkf.vkCreateComputePipelines(g_vk.device, VK_NULL_HANDLE, 1, &info, nullptr, &g_vk.pack_pipeline);
    vkf.vkDestroyShaderModule(g_vk.device, pack, nullptr);
    if (r != VK_SUCCESS) {
        g_vk.pack_pipeline = VK_NULL_HANDLE;
        return fail("pack pipeline failed");
    }
    if (!create_buffer_mapped(65536 * 64, &g_vk.geo_buffer)) return 0;
    if (!create_buffer_mapped(24576 * 144, &g_vk.tex_buffer)) return 0;
    return 1;
}

static int init_steps(SDL_Window* window) {
    g_vk.window = window;
    if (SDL_Vulkan_LoadLibrary(nullptr) != 0) return fail("SDL_Vulkan_LoadLibrary failed (no Vulkan ICD?)");
    g_vk.library_loaded = true;
    g_vk.get_instance_proc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(SDL_Vulkan_GetVkGetInstanceProcAddr());
    if (g_vk.get_instance_proc == nullptr) return fail("no vkGetInstanceProcAddr from SDL");
    char line[128];
    if (const char* missing = vk_resolve_global(g_vk.get_instance_proc)) {
        std::snprintf(line, sizeof line, "missing %s", missing);
        return fail(line);
    }
    Uint32 ext_count = 0;
    const char* const* extensions = SDL_Vulkan_GetInstanceExtensions(&ext_count);
    if (extensions == nullptr) return fail("SDL_Vulkan_GetInstanceExtensions failed");
    auto app = vk_info<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    app.pApplicationName = "psxzorv";
    app.apiVersion = VK_MAKE_API_VERSION(0, 1, 1, 0);
    auto info = vk_info<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    info.pApplicationInfo = &app;
    info.enabledExtensionCount = ext_count > 16 ? 16 : ext_count;
    info.ppEnabledExtensionNames = extensions;
    if (vkf.vkCreateInstance(&info, nullptr, &g_vk.instance) != VK_SUCCESS) {
        g_vk.instance = VK_NULL_HANDLE;
        return fail("vkCreateInstance failed");
    }
    if (const char* missing = vk_resolve_instance(g_vk.get_instance_proc, g_vk.instance)) {
        std::snprintf(line, sizeof line, "missing %s", missing);
        return fail(line);
    }
    if (!SDL_Vulkan_CreateSurface(window, g_vk.instance, nullptr, &g_vk.surface)) {
        g_vk.surface = VK_NULL_HANDLE;
        return fail("SDL_Vulkan_CreateSurface failed");
    }
    if (!choose_device() || !create_device() || !vk_create_swapchain() || !create_sync_objects() ||
        !create_images() || !create_render_pass() || !create_descriptors() || !create_pipeline_objects())
        return 0;
    vk_gpu_sync_internal();
    g_vk.vram_ready = true;
    vk_mirror_reset();
    vk_up_add(0, 0, 1023, 511);
    vk_flush_cpu_upload();
    g_vk.ready = true;
    vk_log("instance/device/swapchain/VRAM + raw mirror/pipelines ready");
    return 1;
}

extern "C" int vk_renderer_init_context(void* window) {
    g_vk.scale = g_vkd.scale;
    return init_steps(static_cast<SDL_Window*>(window));
}

template <typename T, typename D>
static void destroy(T& handle, D fn) {
    if (handle != VK_NULL_HANDLE) fn(g_vk.device, handle, nullptr);
    handle = VK_NULL_HANDLE;
}

void vk_present_release(void);

extern "C" void vk_renderer_shutdown(void) {
    if (g_vk.device != VK_NULL_HANDLE && vkf.vkDeviceWaitIdle != nullptr) {
        vkf.vkDeviceWaitIdle(g_vk.device);
        vk_present_release();
        g_vk.present_pass_failed = false;
        vk_wide_reset();
        vk_gpu_sync_internal();
        destroy_image(&g_vk.cpu_image);
        if (g_vk.cpu_staging) staging_destroy(g_vk.cpu_staging, g_vk.cpu_staging_memory);
        g_vk.cpu_staging = VK_NULL_HANDLE;
        g_vk.cpu_staging_memory = VK_NULL_HANDLE;
        g_vk.cpu_w = g_vk.cpu_h = 0;
        for (VkStagingSlot& slot : g_vk.staging)
            if (slot.buffer) staging_destroy(slot.buffer, slot.memory);
        vk_destroy_pipelines();
        destroy(g_vk.pack_pipeline, vkf.vkDestroyPipeline);
        for (VkShaderModule* m : {&g_vk.geo_vert, &g_vk.geo_frag, &g_vk.tex_vert, &g_vk.tex_frag, &g_vk.blit_vert,
                                  &g_vk.blit_frag})
            destroy(*m, vkf.vkDestroyShaderModule);
        for (VkPipelineLayout* l : {&g_vk.pl_geo, &g_vk.pl_tex, &g_vk.pl_blit, &g_vk.pl_pack})
            destroy(*l, vkf.vkDestroyPipelineLayout);
        destroy(g_vk.desc_pool, vkf.vkDestroyDescriptorPool);
        for (VkDescriptorSetLayout* l : {&g_vk.dsl_tex, &g_vk.dsl_blit, &g_vk.dsl_pack})
            destroy(*l, vkf.vkDestroyDescriptorSetLayout);
        destroy(g_vk.sampler, vkf.vkDestroySampler);
        destroy(g_vk.framebuffer, vkf.vkDestroyFramebuffer);
        destroy(g_vk.render_pass, vkf.vkDestroyRenderPass);
        destroy_buffer_mapped(&g_vk.geo_buffer);
        destroy_buffer_mapped(&g_vk.tex_buffer);
        for (VkTrackedImage* i : {&g_vk.colour, &g_vk.raw, &g_vk.depth, &g_vk.scratch, &g_vk.upload}) destroy_image(i);
        for (int i = 0; i < 2; ++i) {
            destroy(g_vk.image_available[i], vkf.vkDestroySemaphore);
            destroy(g_vk.render_finished[i], vkf.vkDestroySemaphore);
            destroy(g_vk.frame_fence[i], vkf.vkDestroyFence);
        }
        vk_destroy_swapchain();
        destroy(g_vk.work_pool, vkf.vkDestroyCommandPool);
        destroy(g_vk.frame_pool, vkf.vkDestroyCommandPool);
        g_vk.frame_cmd[0] = g_vk.frame_cmd[1] = VK_NULL_HANDLE;
        vkf.vkDestroyDevice(g_vk.device, nullptr);
    } else if (g_vk.device != VK_NULL_HANDLE) {
        // The device's own entry points were never all resolved.
        vkf.vkDestroyDevice = reinterpret_cast<PFN_vkDestroyDevice>(vkf.vkGetDeviceProcAddr(g_vk.device, "vkDestroyDevice"));
        if (vkf.vkDestroyDevice) vkf.vkDestroyDevice(g_vk.device, nullptr);
    }
    g_vk.device = VK_NULL_HANDLE;
    g_vk.queue = VK_NULL_HANDLE;
    g_vk.oneshot = VK_NULL_HANDLE;
    if (g_vk.surface != VK_NULL_HANDLE && vkf.vkDestroySurfaceKHR) vkf.vkDestroySurfaceKHR(g_vk.instance, g_vk.surface, nullptr);
    g_vk.surface = VK_NULL_HANDLE;
    if (g_vk.instance != VK_NULL_HANDLE && vkf.vkDestroyInstance) vkf.vkDestroyInstance(g_vk.instance, nullptr);
    g_vk.instance = VK_NULL_HANDLE;
    g_vk.physical = VK_NULL_HANDLE;
    g_vk.ready = g_vk.vram_ready = g_vk.pending_work = false;
    g_vk.pending_count = 0;
    g_vk.blit_ring = 0;
    g_vk.present_counter = 0;
    std::memset(g_vk.staging, 0, sizeof g_vk.staging);
    vk_batches_reset();
    vk_mirror_reset();
    g_vk.window = nullptr;
    if (g_vk.library_loaded) SDL_Vulkan_UnloadLibrary();
    g_vk.library_loaded = false;
}

extern "C" void vk_renderer_set_present_mode(int mode) { g_vk.present_mode = mode; }

extern "C" void vk_renderer_set_display_aspect(int numerator, int denominator) {
    if (numerator <= 0 || denominator <= 0) {
        numerator = 4;
        denominator = 3;
    }
    g_vk.aspect_num = numerator;
    g_vk.aspect_den = denominator;
}

