// Recording: the one-shot command buffer and the GPU sync point, layout tracking, the pipeline
// cache, the blit descriptor ring, the staging pool and image and buffer creation.
#include <SDL2/SDL.h>

#include "gpu/vulkan/vk_internal.h"

VkFrameStats g_vk_stats{};

namespace {

struct LayoutUse {
    VkAccessFlags access;
    VkPipelineStageFlags stage;
};

LayoutUse layout_use(VkImageLayout layout) {
    switch (layout) {
    case VK_IMAGE_LAYOUT_GENERAL:
        return {VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT};
    case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL:
        return {VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT};
    case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL:
        return {VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT};
    case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL:
        return {VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT};
    case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL:
        return {VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT};
    default:
        return {0, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT};
    }
}

}  // namespace

VkCommandBuffer begin_oneshot(void) {
    ++g_vk_stats.oneshot;
    if (g_vk.oneshot != VK_NULL_HANDLE) return g_vk.oneshot;
    auto alloc = vk_info<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    alloc.commandPool = g_vk.work_pool;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = 1;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    if (vkf.vkAllocateCommandBuffers(g_vk.device, &alloc, &cmd) != VK_SUCCESS) return VK_NULL_HANDLE;
    auto begin = vk_info<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkf.vkBeginCommandBuffer(cmd, &begin);
    g_vk.oneshot = cmd;
    return cmd;
}

void vk_gpu_sync_internal(void) {
    if (g_vk.device == VK_NULL_HANDLE) return;
    ++g_vk_stats.sync;
    if (g_vk.oneshot != VK_NULL_HANDLE) {
        vkf.vkEndCommandBuffer(g_vk.oneshot);
        auto submit = vk_info<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &g_vk.oneshot;
        vkf.vkQueueSubmit(g_vk.queue, 1, &submit, VK_NULL_HANDLE);
        ++g_vk_stats.submit;
        g_vk.oneshot = VK_NULL_HANDLE;
        g_vk.pending_work = true;
    }
    if (g_vk.pending_work) {
        const uint64_t start = SDL_GetPerformanceCounter();
        vkf.vkQueueWaitIdle(g_vk.queue);
        g_vk_stats.wait_us += uint32_t((SDL_GetPerformanceCounter() - start) * 1000000 / SDL_GetPerformanceFrequency());
        vkf.vkResetCommandPool(g_vk.device, g_vk.work_pool, VK_COMMAND_POOL_RESET_RELEASE_RESOURCES_BIT);
        g_vk.pending_work = false;
    }
    for (int i = 0; i < g_vk.pending_count; ++i) staging_release(g_vk.pending_buf[i], g_vk.pending_mem[i]);
    g_vk.pending_count = 0;
    g_vk.blit_ring = 0;
    vk_batches_rewind();
}

void vk_img_to(VkCommandBuffer cmd, VkImage image, VkImageLayout* tracked, VkImageLayout layout) {
    if (*tracked == layout) return;
    const LayoutUse from = layout_use(*tracked), to = layout_use(layout);
    auto b = vk_info<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    b.srcAccessMask = from.access;
    b.dstAccessMask = to.access;
    b.oldLayout = *tracked;
    b.newLayout = layout;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkf.vkCmdPipelineBarrier(cmd, from.stage, to.stage, 0, 0, nullptr, 0, nullptr, 1, &b);
    *tracked = layout;
}

void vk_img_to(VkCommandBuffer cmd, VkTrackedImage& image, VkImageLayout layout) {
    vk_img_to(cmd, image.image, &image.layout, layout);
}

void vk_attachment_barriers(VkCommandBuffer cmd, VkImage colour, VkImage depth) {
    auto b = vk_info<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.oldLayout = b.newLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    b.srcAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    b.image = depth;
    b.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, 0, 1, 0, 1};
    vkf.vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
                             VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &b);
    b.oldLayout = b.newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    b.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    b.image = colour;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkf.vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                             VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, 0, nullptr, 0, nullptr, 1, &b);
}

void vk_begin_vram_pass(VkCommandBuffer cmd) {
    vk_attachment_barriers(cmd, g_vk.colour.image, g_vk.depth.image);
    const int s = g_vk.scale;
    auto begin = vk_info<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
    begin.renderPass = g_vk.render_pass;
    begin.framebuffer = g_vk.framebuffer;
    begin.renderArea = {{0, 0}, {uint32_t(1024 * s), uint32_t(512 * s)}};
    vkf.vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
    const VkViewport viewport{0, 0, float(1024 * s), float(512 * s), 0, 1};
    vkf.vkCmdSetViewport(cmd, 0, 1, &viewport);
}

float vk_bias(void) { return 0.5f / float(g_vk.scale) - 1.0f / 64.0f; }

// A device clips a triangle at the viewport's edges, and the clipped corners it makes are rounded:
// an edge that crossed the target's border no longer passes exactly through the pixel centres the
// console's walk takes. With a viewport 4 (or 2) times the VRAM target, centred on it, every vertex
// of a primitive that can reach VRAM (at most 1,023 x 511 from the far corner) stays inside; a power
// of two keeps the positions exact.
float vk_guard_band(void) {
    const float s = float(g_vk.scale);
    for (float g = 4.0f; g > 1.0f; g /= 2.0f)
        if (g * 1024.0f * s <= float(g_vk.max_viewport[0]) && g * 512.0f * s <= float(g_vk.max_viewport[1]) &&
            -(g - 1.0f) / 2.0f * 1024.0f * s >= g_vk.viewport_low)
            return g;
    return 1.0f;
}

void vk_set_guard_viewport(VkCommandBuffer cmd) {
    const float s = float(g_vk.scale), g = vk_guard_band();
    const VkViewport viewport{-(g - 1.0f) / 2.0f * 1024.0f * s, -(g - 1.0f) / 2.0f * 512.0f * s, g * 1024.0f * s,
                              g * 512.0f * s, 0, 1};
    vkf.vkCmdSetViewport(cmd, 0, 1, &viewport);
}

VkPipeline make_triangle_pipeline(const VkTrianglePipelineInfo& pipeline) {
    VkPipelineShaderStageCreateInfo stages[2]{};
    for (auto& s : stages) {
        s.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        s.pName = "main";
    }
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = pipeline.vertex;
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = pipeline.fragment;
    auto assembly = vk_info<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    auto viewport = vk_info<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    viewport.viewportCount = viewport.scissorCount = 1;
    auto raster = vk_info<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.lineWidth = 1.0f;
    auto multisample = vk_info<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    auto blending = vk_info<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    blending.attachmentCount = 1;
    blending.pAttachments = pipeline.attachment;
    for (float& c : blending.blendConstants) c = pipeline.blend_constant;
    const VkDynamicState dynamic_states[3] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                              VK_DYNAMIC_STATE_STENCIL_REFERENCE};
    auto dynamic = vk_info<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dynamic.dynamicStateCount = pipeline.depth != nullptr ? 3 : 2;
    dynamic.pDynamicStates = dynamic_states;
    auto info = vk_info<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = pipeline.input;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = pipeline.depth;
    info.pColorBlendState = &blending;
    info.pDynamicState = &dynamic;
    info.layout = pipeline.layout;
    info.renderPass = pipeline.render_pass;
    VkPipeline made = VK_NULL_HANDLE;
    if (vkf.vkCreateGraphicsPipelines(g_vk.device, VK_NULL_HANDLE, 1, &info, nullptr, &made) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return made;
}

VkPipeline get_pipeline(int kind, int blend, int stencil, int colour_off) {
    const int index = colour_off + 2 * stencil + 6 * blend + 60 * kind;
    if (g_vk.pipelines[index] != VK_NULL_HANDLE) return g_vk.pipelines[index];
    VkTrianglePipelineInfo info{};
    VkVertexInputBindingDescription binding{0, 64, VK_VERTEX_INPUT_RATE_VERTEX};
    VkVertexInputAttributeDescription attrs[14]{};
    const VkFormat i4 = VK_FORMAT_R32G32B32A32_SINT, i3 = VK_FORMAT_R32G32B32_SINT, i2 = VK_FORMAT_R32G32_SINT;
    auto input = vk_info<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    VkPipelineLayout layout = g_vk.pl_geo;
    if (kind == 0) {
        info.vertex = g_vk.geo_vert;
        info.fragment = g_vk.geo_frag;
        attrs[0] = {0, 0, VK_FORMAT_R32G32_SFLOAT, 0};
        attrs[1] = {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 8};
        attrs[2] = {2, 0, i4, 24};
        attrs[3] = {3, 0, i4, 40};
        attrs[4] = {4, 0, i2, 56};
        input.vertexBindingDescriptionCount = 1;
        input.pVertexBindingDescriptions = &binding;
        input.vertexAttributeDescriptionCount = 5;
        input.pVertexAttributeDescriptions = attrs;
    } else if (kind == 1) {
        info.vertex = g_vk.tex_vert;
        info.fragment = g_vk.tex_frag;
        layout = g_vk.pl_tex;
        binding.stride = 144;
        const VkFormat f2 = VK_FORMAT_R32G32_SFLOAT, f4 = VK_FORMAT_R32G32B32A32_SFLOAT, f1 = VK_FORMAT_R32_SFLOAT;
        const VkFormat formats[14] = {f2, f2, f4, f2, f2, f1, f1, f4, f1, i4, i4, i3, i3, i3};
        const uint32_t offsets[14] = {0, 8, 16, 32, 40, 48, 52, 56, 72, 76, 92, 108, 120, 132};
        for (uint32_t i = 0; i < 14; ++i) attrs[i] = {i, 0, formats[i], offsets[i]};
        input.vertexBindingDescriptionCount = 1;
        input.pVertexBindingDescriptions = &binding;
        input.vertexAttributeDescriptionCount = 14;
        input.pVertexAttributeDescriptions = attrs;
    } else {
        info.vertex = g_vk.blit_vert;
        info.fragment = g_vk.blit_frag;
        layout = g_vk.pl_blit;
    }
    static const VkCompareOp compare[3] = {VK_COMPARE_OP_ALWAYS, VK_COMPARE_OP_EQUAL, VK_COMPARE_OP_EQUAL};
    static const VkStencilOp pass[3] = {VK_STENCIL_OP_REPLACE, VK_STENCIL_OP_KEEP, VK_STENCIL_OP_INVERT};
    VkStencilOpState st{VK_STENCIL_OP_KEEP, pass[stencil], VK_STENCIL_OP_KEEP, compare[stencil], 1, 1, 0};
    auto depth = vk_info<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    depth.stencilTestEnable = VK_TRUE;
    depth.front = depth.back = st;
    VkPipelineColorBlendAttachmentState attachment{};
    attachment.colorWriteMask = colour_off ? 0
                                           : VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                                 VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    float constant = 1.0f;
    if (blend != 0) {
        attachment.blendEnable = VK_TRUE;
        attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
        attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
        attachment.alphaBlendOp = VK_BLEND_OP_ADD;
        attachment.colorBlendOp = VK_BLEND_OP_ADD;
        attachment.srcColorBlendFactor = attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE;
        if (blend == 1) {
            attachment.srcColorBlendFactor = attachment.dstColorBlendFactor = VK_BLEND_FACTOR_CONSTANT_ALPHA;
            // Just under a half, so that the sum keeps the console's 5-bit value whatever low bits
            // the target holds (a saturated add leaves 255, not 248): an 8-bit blend unit takes it
            // as 127 / 255, which rounds x * 127 / 255 to floor(x / 2) for every 8-bit x, and a
            // float blend stays inside the 5-bit step.
            constant = 0.4995f;
        } else if (blend == 3) {
            attachment.colorBlendOp = VK_BLEND_OP_REVERSE_SUBTRACT;
        }
        // blend == 4 (B + F / 4) adds a source the shaders have already quartered.
    }
    info.input = &input;
    info.depth = &depth;
    info.attachment = &attachment;
    info.blend_constant = constant;
    info.layout = layout;
    info.render_pass = g_vk.render_pass;
    const VkPipeline pipeline = make_triangle_pipeline(info);
    if (pipeline == VK_NULL_HANDLE) {
        vk_log("graphics pipeline create failed");
        return VK_NULL_HANDLE;
    }
    g_vk.pipelines[index] = pipeline;
    return pipeline;
}

void vk_destroy_pipelines(void) {
    for (VkPipeline& p : g_vk.pipelines) {
        if (p != VK_NULL_HANDLE) vkf.vkDestroyPipeline(g_vk.device, p, nullptr);
        p = VK_NULL_HANDLE;
    }
}

VkDescriptorSet vk_take_blit_set(VkImageView view) {
    if (g_vk.blit_ring >= kVkBlitSets) vk_gpu_sync_internal();
    VkDescriptorSet set = g_vk.blit_sets[g_vk.blit_ring++];
    const VkDescriptorImageInfo image{g_vk.sampler, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    auto write = vk_info<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
    write.dstSet = set;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &image;
    vkf.vkUpdateDescriptorSets(g_vk.device, 1, &write, 0, nullptr);
    return set;
}

int vk_memory_type(uint32_t allowed, VkMemoryPropertyFlags flags) {
    for (uint32_t i = 0; i < g_vk.memory_props.memoryTypeCount; ++i)
        if ((allowed & (1u << i)) && (g_vk.memory_props.memoryTypes[i].propertyFlags & flags) == flags) return int(i);
    return -1;
}

static int find_slot(VkBuffer buffer) {
    for (int i = 0; i < kVkStagingSlots; ++i)
        if (g_vk.staging[i].buffer == buffer) return i;
    return -1;
}

int make_staging(VkDeviceSize size, VkBuffer* buffer, VkDeviceMemory* memory, void** mapped) {
    int best = -1;
    for (int i = 0; i < kVkStagingSlots; ++i) {
        const VkStagingSlot& s = g_vk.staging[i];
        if (s.buffer && !s.in_use && s.capacity >= size && (best < 0 || s.capacity < g_vk.staging[best].capacity))
            best = i;
    }
    if (best >= 0) {
        VkStagingSlot& s = g_vk.staging[best];
        s.in_use = true;
        *buffer = s.buffer;
        *memory = s.memory;
        *mapped = s.mapped;
        return 1;
    }
    auto info = vk_info<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = size;
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer b = VK_NULL_HANDLE;
    if (vkf.vkCreateBuffer(g_vk.device, &info, nullptr, &b) != VK_SUCCESS) return 0;
    VkMemoryRequirements req{};
    vkf.vkGetBufferMemoryRequirements(g_vk.device, b, &req);
    const int type = vk_memory_type(req.memoryTypeBits,
                                    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    VkDeviceMemory m = VK_NULL_HANDLE;
    auto alloc = vk_info<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex = uint32_t(type);
    void* p = nullptr;
    if (type < 0 || vkf.vkAllocateMemory(g_vk.device, &alloc, nullptr, &m) != VK_SUCCESS) {
        vkf.vkDestroyBuffer(g_vk.device, b, nullptr);
        return 0;
    }
    if (vkf.vkBindBufferMemory(g_vk.device, b, m, 0) != VK_SUCCESS ||
        vkf.vkMapMemory(g_vk.device, m, 0, VK_WHOLE_SIZE, 0, &p) != VK_SUCCESS) {
        vkf.vkDestroyBuffer(g_vk.device, b, nullptr);
        vkf.vkFreeMemory(g_vk.device, m, nullptr);
        return 0;
    }
    const int free_slot = find_slot(VK_NULL_HANDLE);
    if (free_slot >= 0) g_vk.staging[free_slot] = {b, m, size, p, true};
    ++g_vk_stats.alloc;
    g_vk_stats.alloc_kb += uint32_t(size / 1024);
    *buffer = b;
    *memory = m;
    *mapped = p;
    return 1;
}

void staging_release(VkBuffer buffer, VkDeviceMemory memory) {
    const int slot = find_slot(buffer);
    if (slot >= 0) {
        g_vk.staging[slot].in_use = false;
        return;
    }
    vkf.vkUnmapMemory(g_vk.device, memory);
    vkf.vkDestroyBuffer(g_vk.device, buffer, nullptr);
    vkf.vkFreeMemory(g_vk.device, memory, nullptr);
}

void staging_destroy(VkBuffer buffer, VkDeviceMemory memory) {
    const int slot = find_slot(buffer);
    vkf.vkUnmapMemory(g_vk.device, memory);
    vkf.vkDestroyBuffer(g_vk.device, buffer, nullptr);
    vkf.vkFreeMemory(g_vk.device, memory, nullptr);
    if (slot >= 0) g_vk.staging[slot] = {};
}

void staging_release_later(VkBuffer buffer, VkDeviceMemory memory) {
    if (g_vk.pending_count >= kVkPendingMax) vk_gpu_sync_internal();
    g_vk.pending_buf[g_vk.pending_count] = buffer;
    g_vk.pending_mem[g_vk.pending_count] = memory;
    ++g_vk.pending_count;
}

int make_image(VkFormat format, uint32_t w, uint32_t h, VkImageUsageFlags usage, VkImageAspectFlags aspect,
               VkTrackedImage* out, bool with_view) {
    auto info = vk_info<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {w, h, 1};
    info.mipLevels = info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    out->layout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (vkf.vkCreateImage(g_vk.device, &info, nullptr, &out->image) != VK_SUCCESS) {
        out->image = VK_NULL_HANDLE;
        vk_log("image create failed");
        return 0;
    }
    VkMemoryRequirements req{};
    vkf.vkGetImageMemoryRequirements(g_vk.device, out->image, &req);
    const int type = vk_memory_type(req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    auto alloc = vk_info<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex = uint32_t(type);
    if (type < 0 || vkf.vkAllocateMemory(g_vk.device, &alloc, nullptr, &out->memory) != VK_SUCCESS) {
        out->memory = VK_NULL_HANDLE;
        vk_log("image memory alloc failed");
        return 0;
    }
    vkf.vkBindImageMemory(g_vk.device, out->image, out->memory, 0);
    if (!with_view) return 1;
    auto view = vk_info<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    view.image = out->image;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = format;
    view.subresourceRange = {aspect, 0, 1, 0, 1};
    if (vkf.vkCreateImageView(g_vk.device, &view, nullptr, &out->view) != VK_SUCCESS) {
        out->view = VK_NULL_HANDLE;
        vk_log("image view failed");
        return 0;
    }
    return 1;
}

void destroy_image(VkTrackedImage* image) {
    if (image->view) vkf.vkDestroyImageView(g_vk.device, image->view, nullptr);
    if (image->image) vkf.vkDestroyImage(g_vk.device, image->image, nullptr);
    if (image->memory) vkf.vkFreeMemory(g_vk.device, image->memory, nullptr);
    *image = {};
}

int create_buffer_mapped(VkDeviceSize size, VkMappedBuffer* out) {
    auto info = vk_info<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = size;
    info.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkf.vkCreateBuffer(g_vk.device, &info, nullptr, &out->buffer) != VK_SUCCESS) {
        out->buffer = VK_NULL_HANDLE;
        vk_log("vertex buffer failed");
        return 0;
    }
    VkMemoryRequirements req{};
    vkf.vkGetBufferMemoryRequirements(g_vk.device, out->buffer, &req);
    const int type = vk_memory_type(req.memoryTypeBits,
                                    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    auto alloc = vk_info<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex = uint32_t(type);
    if (type < 0 || vkf.vkAllocateMemory(g_vk.device, &alloc, nullptr, &out->memory) != VK_SUCCESS) {
        out->memory = VK_NULL_HANDLE;
        vk_log("vertex buffer memory failed");
        return 0;
    }
    vkf.vkBindBufferMemory(g_vk.device, out->buffer, out->memory, 0);
    if (vkf.vkMapMemory(g_vk.device, out->memory, 0, VK_WHOLE_SIZE, 0, &out->mapped) != VK_SUCCESS) {
        vk_log("vertex buffer memory failed");
        return 0;
    }
    return 1;
}

void destroy_buffer_mapped(VkMappedBuffer* buffer) {
    if (buffer->mapped) vkf.vkUnmapMemory(g_vk.device, buffer->memory);
    if (buffer->buffer) vkf.vkDestroyBuffer(g_vk.device, buffer->buffer, nullptr);
    if (buffer->memory) vkf.vkFreeMemory(g_vk.device, buffer->memory, nullptr);
    *buffer = {};
}
