// The present pass: a full-screen triangle sampling the picture into the letterbox rectangle of a
// swapchain image, built on first use; when it cannot be built the presents blit instead.
#include "gpu/vulkan/vk_internal.h"
#include "gpu/vulkan/vk_select.h"
#include "gpu/vulkan/spv_present_frag.h"
#include "gpu/vulkan/spv_present_vert.h"

namespace {

template <typename T, typename D>
void destroy(T& handle, D fn) {
    if (handle != VK_NULL_HANDLE) fn(g_vk.device, handle, nullptr);
    handle = VK_NULL_HANDLE;
}

bool make_sampler(VkFilter filter, VkSampler* out) {
    if (*out != VK_NULL_HANDLE) return true;
    auto info = vk_info<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    info.magFilter = info.minFilter = filter;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = info.addressModeV = info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    if (vkf.vkCreateSampler(g_vk.device, &info, nullptr, out) == VK_SUCCESS) return true;
    *out = VK_NULL_HANDLE;
    return false;
}

// Modules, samplers, set layout, pool and sets, pipeline layout: these outlive the swapchain.
bool make_fixed_objects() {
    if (g_vk.present_vert == VK_NULL_HANDLE)
        g_vk.present_vert = vk_make_module(spv_present_vert, sizeof spv_present_vert);
    if (g_vk.present_frag == VK_NULL_HANDLE)
        g_vk.present_frag = vk_make_module(spv_present_frag, sizeof spv_present_frag);
    if (g_vk.present_vert == VK_NULL_HANDLE || g_vk.present_frag == VK_NULL_HANDLE) return false;
    if (!make_sampler(VK_FILTER_NEAREST, &g_vk.present_nearest) || !make_sampler(VK_FILTER_LINEAR, &g_vk.present_linear))
        return false;
    if (g_vk.present_dsl == VK_NULL_HANDLE) {
        const VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1,
                                                   VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
        auto info = vk_info<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
        info.bindingCount = 1;
        info.pBindings = &binding;
        if (vkf.vkCreateDescriptorSetLayout(g_vk.device, &info, nullptr, &g_vk.present_dsl) != VK_SUCCESS) {
            g_vk.present_dsl = VK_NULL_HANDLE;
            return false;
        }
    }
    if (g_vk.present_pool == VK_NULL_HANDLE) {
        const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2};
        auto info = vk_info<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
        info.maxSets = 2;
        info.poolSizeCount = 1;
        info.pPoolSizes = &size;
        if (vkf.vkCreateDescriptorPool(g_vk.device, &info, nullptr, &g_vk.present_pool) != VK_SUCCESS) {
            g_vk.present_pool = VK_NULL_HANDLE;
            return false;
        }
        const VkDescriptorSetLayout layouts[2] = {g_vk.present_dsl, g_vk.present_dsl};
        auto alloc = vk_info<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
        alloc.descriptorPool = g_vk.present_pool;
        alloc.descriptorSetCount = 2;
        alloc.pSetLayouts = layouts;
        if (vkf.vkAllocateDescriptorSets(g_vk.device, &alloc, g_vk.present_sets) != VK_SUCCESS) {
            destroy(g_vk.present_pool, vkf.vkDestroyDescriptorPool);
            return false;
        }
    }
    if (g_vk.present_layout == VK_NULL_HANDLE) {
        const VkPushConstantRange range{VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16};
        auto info = vk_info<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
        info.setLayoutCount = 1;
        info.pSetLayouts = &g_vk.present_dsl;
        info.pushConstantRangeCount = 1;
        info.pPushConstantRanges = &range;
        if (vkf.vkCreatePipelineLayout(g_vk.device, &info, nullptr, &g_vk.present_layout) != VK_SUCCESS) {
            g_vk.present_layout = VK_NULL_HANDLE;
            return false;
        }
    }
    return true;
}

bool make_render_pass() {
    if (g_vk.present_pass != VK_NULL_HANDLE) return true;
    VkAttachmentDescription attachment{};
    attachment.format = g_vk.surface_format.format;
    attachment.samples = VK_SAMPLE_COUNT_1_BIT;
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    attachment.finalLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    const VkAttachmentReference colour_ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription sub{};
    sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    sub.colorAttachmentCount = 1;
    sub.pColorAttachments = &colour_ref;
    VkSubpassDependency deps[2]{};
    deps[0] = {VK_SUBPASS_EXTERNAL, 0, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
               VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, 0};
    deps[1] = {0, VK_SUBPASS_EXTERNAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
               VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT, 0};
    auto info = vk_info<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
    info.attachmentCount = 1;
    info.pAttachments = &attachment;
    info.subpassCount = 1;
    info.pSubpasses = &sub;
    info.dependencyCount = 2;
    info.pDependencies = deps;
    if (vkf.vkCreateRenderPass(g_vk.device, &info, nullptr, &g_vk.present_pass) == VK_SUCCESS) return true;
    g_vk.present_pass = VK_NULL_HANDLE;
    return false;
}

bool make_pipeline() {
    if (g_vk.present_pipeline != VK_NULL_HANDLE) return true;
    const auto input =
        vk_info<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    VkPipelineColorBlendAttachmentState attachment{};
    attachment.colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    VkTrianglePipelineInfo info{};
    info.vertex = g_vk.present_vert;
    info.fragment = g_vk.present_frag;
    info.input = &input;
    info.attachment = &attachment;
    info.layout = g_vk.present_layout;
    info.render_pass = g_vk.present_pass;
    g_vk.present_pipeline = make_triangle_pipeline(info);
    return g_vk.present_pipeline != VK_NULL_HANDLE;
}

bool make_image_target(uint32_t index) {
    if (g_vk.swap_framebuffers[index] != VK_NULL_HANDLE) return true;
    if (g_vk.swap_views[index] == VK_NULL_HANDLE) {
        auto view = vk_info<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
        view.image = g_vk.swap_images[index];
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = g_vk.surface_format.format;
        view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        if (vkf.vkCreateImageView(g_vk.device, &view, nullptr, &g_vk.swap_views[index]) != VK_SUCCESS) {
            g_vk.swap_views[index] = VK_NULL_HANDLE;
            return false;
        }
    }
    auto fb = vk_info<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
    fb.renderPass = g_vk.present_pass;
    fb.attachmentCount = 1;
    fb.pAttachments = &g_vk.swap_views[index];
    fb.width = g_vk.extent.width;
    fb.height = g_vk.extent.height;
    fb.layers = 1;
    if (vkf.vkCreateFramebuffer(g_vk.device, &fb, nullptr, &g_vk.swap_framebuffers[index]) == VK_SUCCESS) return true;
    g_vk.swap_framebuffers[index] = VK_NULL_HANDLE;
    return false;
}

}  // namespace

int vk_present_pass_draw(VkCommandBuffer cmd, int slot, uint32_t index, VkImageView source, const float rect[4],
                         const VkLetterbox& box, bool linear) {
    if (g_vk.present_pass_failed) return 0;
    if (!make_fixed_objects() || !make_render_pass() || !make_pipeline()) {
        g_vk.present_pass_failed = true;
        vk_log("present pass unavailable, using blit");
        return 0;
    }
    if (index >= uint32_t(kVkMaxSwapImages) || index >= g_vk.swap_count) return 0;
    if (!make_image_target(index)) {
        g_vk.present_pass_failed = true;
        vk_log("present pass unavailable, using blit");
        return 0;
    }
    const VkDescriptorImageInfo picture{linear ? g_vk.present_linear : g_vk.present_nearest, source,
                                        VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    auto write = vk_info<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
    write.dstSet = g_vk.present_sets[slot];
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &picture;
    vkf.vkUpdateDescriptorSets(g_vk.device, 1, &write, 0, nullptr);
    VkClearValue clear{};
    clear.color = {{0.0f, 0.0f, 0.0f, 1.0f}};
    auto begin = vk_info<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
    begin.renderPass = g_vk.present_pass;
    begin.framebuffer = g_vk.swap_framebuffers[index];
    begin.renderArea = {{0, 0}, g_vk.extent};
    begin.clearValueCount = 1;
    begin.pClearValues = &clear;
    vkf.vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
    const VkViewport viewport{float(box.x), float(box.y), float(box.width), float(box.height), 0.0f, 1.0f};
    const VkRect2D scissor{{box.x, box.y}, {uint32_t(box.width), uint32_t(box.height)}};
    vkf.vkCmdSetViewport(cmd, 0, 1, &viewport);
    vkf.vkCmdSetScissor(cmd, 0, 1, &scissor);
    vkf.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, g_vk.present_pipeline);
    vkf.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, g_vk.present_layout, 0, 1,
                                &g_vk.present_sets[slot], 0, nullptr);
    vkf.vkCmdPushConstants(cmd, g_vk.present_layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16, rect);
    vkf.vkCmdDraw(cmd, 3, 1, 0, 0);
    vkf.vkCmdEndRenderPass(cmd);
    return 1;
}

void vk_present_pass_release_targets(void) {
    vk_release_swap_targets();
    destroy(g_vk.present_pipeline, vkf.vkDestroyPipeline);
    destroy(g_vk.present_pass, vkf.vkDestroyRenderPass);
}

void vk_present_pass_release(void) {
    vk_present_pass_release_targets();
    destroy(g_vk.present_layout, vkf.vkDestroyPipelineLayout);
    destroy(g_vk.present_pool, vkf.vkDestroyDescriptorPool);
    g_vk.present_sets[0] = g_vk.present_sets[1] = VK_NULL_HANDLE;
    destroy(g_vk.present_dsl, vkf.vkDestroyDescriptorSetLayout);
    destroy(g_vk.present_nearest, vkf.vkDestroySampler);
    destroy(g_vk.present_linear, vkf.vkDestroySampler);
    destroy(g_vk.present_vert, vkf.vkDestroyShaderModule);
    destroy(g_vk.present_frag, vkf.vkDestroyShaderModule);
}
