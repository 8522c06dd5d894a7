// The Vulkan renderer's file-level state and the functions its files share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gpu/vulkan/vk_functions.h"

struct SDL_Window;

struct VkTrackedImage {
    VkImage image;
    VkDeviceMemory memory;
    VkImageView view;
    VkImageLayout layout;
};

struct VkStagingSlot {
    VkBuffer buffer;
    VkDeviceMemory memory;
    VkDeviceSize capacity;
    void* mapped;
    bool in_use;
};

struct VkMappedBuffer {
    VkBuffer buffer;
    VkDeviceMemory memory;
    void* mapped;
};

struct VkFrameStats {
    uint32_t wait_us, acquire_us, present_us, alloc, alloc_kb, oneshot, submit, sync, pack, blit, upload, copy, geo,
        tex, wide, wclr;
};

constexpr int kVkPipelineSlots = 180;
constexpr int kVkBlitSets = 64;
constexpr int kVkPendingMax = 1024;
constexpr int kVkStagingSlots = 16;
constexpr int kVkMaxSwapImages = 8;

struct VkRenderer {
    SDL_Window* window;
    bool library_loaded;
    PFN_vkGetInstanceProcAddr get_instance_proc;
    VkInstance instance;
    VkSurfaceKHR surface;
    VkPhysicalDevice physical;
    VkPhysicalDeviceMemoryProperties memory_props;
    uint32_t family;
    VkDevice device;
    VkQueue queue;
    VkCommandPool frame_pool, work_pool;
    VkCommandBuffer frame_cmd[2];
    VkSemaphore image_available[2], render_finished[2];
    VkFence frame_fence[2];
    VkSwapchainKHR swapchain;
    VkSurfaceFormatKHR surface_format;
    VkExtent2D extent;
    uint32_t swap_count;
    VkImage swap_images[kVkMaxSwapImages];
    VkImageView swap_views[kVkMaxSwapImages];
    VkFramebuffer swap_framebuffers[kVkMaxSwapImages];
    int scale;  // internal scale of the images
    // The device's largest viewport and the lowest viewport origin it accepts.
    uint32_t max_viewport[2];
    float viewport_low;
    VkTrackedImage colour, raw, depth, scratch, upload, cpu_image;
    int cpu_w, cpu_h;
    VkBuffer cpu_staging;
    VkDeviceMemory cpu_staging_memory;
    void* cpu_staging_mapped;
    VkFormat depth_format;
    VkRenderPass render_pass;
    VkFramebuffer framebuffer;
    VkSampler sampler;
    VkDescriptorSetLayout dsl_tex, dsl_blit, dsl_pack;
    VkDescriptorPool desc_pool;
    VkDescriptorSet tex_set, pack_set, blit_sets[kVkBlitSets];
    int blit_ring;
    VkPipelineLayout pl_geo, pl_tex, pl_blit, pl_pack;
    VkShaderModule geo_vert, geo_frag, tex_vert, tex_frag, blit_vert, blit_frag;
    VkPipeline pipelines[kVkPipelineSlots];
    VkPipeline pack_pipeline;
    VkMappedBuffer geo_buffer, tex_buffer;
    VkCommandBuffer oneshot;
    VkBuffer pending_buf[kVkPendingMax];
    VkDeviceMemory pending_mem[kVkPendingMax];
    int pending_count;
    VkStagingSlot staging[kVkStagingSlots];
    bool ready, vram_ready, pending_work, present_pass_failed;
    int present_mode;
    int aspect_num, aspect_den;
    uint64_t present_counter;
    // Present pass objects.
    VkShaderModule present_vert, present_frag;
    VkSampler present_nearest, present_linear;
    VkDescriptorSetLayout present_dsl;
    VkDescriptorPool present_pool;
    VkDescriptorSet present_sets[2];
    VkPipelineLayout present_layout;
    VkRenderPass present_pass;
    VkPipeline present_pipeline;
};

extern VkRenderer g_vk;
extern VkFrameStats g_vk_stats;

// Logs "psxzorv: vulkan: <message>".
void vk_log(const char* message);

// Recording (one-shot buffer, sync point, layouts, pipelines, staging, images and buffers).
VkCommandBuffer begin_oneshot(void);
void vk_gpu_sync_internal(void);
void vk_img_to(VkCommandBuffer cmd, VkImage image, VkImageLayout* tracked, VkImageLayout layout);
void vk_img_to(VkCommandBuffer cmd, VkTrackedImage& image, VkImageLayout layout);
VkPipeline get_pipeline(int kind, int blend, int stencil, int colour_off);
// What differs between the renderer's triangle pipelines.
struct VkTrianglePipelineInfo {
    VkShaderModule vertex;
    VkShaderModule fragment;
    const VkPipelineVertexInputStateCreateInfo* input;
    const VkPipelineDepthStencilStateCreateInfo* depth;  // null: none, and no stencil reference
    const VkPipelineColorBlendAttachmentState* attachment;
    float blend_constant;  // all four blend constants
    VkPipelineLayout layout;
    VkRenderPass render_pass;
};
// A triangle list over one colour attachment, filled, never culled, one sample, with viewport and
// scissor dynamic (and the stencil reference where there is a depth-stencil state).
// VK_NULL_HANDLE when the driver refuses it.
VkPipeline make_triangle_pipeline(const VkTrianglePipelineInfo& pipeline);
int make_staging(VkDeviceSize size, VkBuffer* buffer, VkDeviceMemory* memory, void** mapped);
void staging_release(VkBuffer buffer, VkDeviceMemory memory);
void staging_destroy(VkBuffer buffer, VkDeviceMemory memory);
void staging_release_later(VkBuffer buffer, VkDeviceMemory memory);
int make_image(VkFormat format, uint32_t w, uint32_t h, VkImageUsageFlags usage, VkImageAspectFlags aspect,
               VkTrackedImage* out, bool with_view);
void destroy_image(VkTrackedImage* image);
int create_buffer_mapped(VkDeviceSize size, VkMappedBuffer* out);
void destroy_buffer_mapped(VkMappedBuffer* buffer);
int vk_memory_type(uint32_t allowed, VkMemoryPropertyFlags flags);
void vk_attachment_barriers(VkCommandBuffer cmd, VkImage colour, VkImage depth);
// Clears depth and stencil to 0 from an undefined layout and leaves the image an attachment.
void vk_clear_depth(VkCommandBuffer cmd, VkImage image);
// Begins the render pass over the scaled VRAM image (colour already an attachment) with its viewport.
void vk_begin_vram_pass(VkCommandBuffer cmd);
// The next blit set pointed at the view (a full ring syncs first).
VkDescriptorSet vk_take_blit_set(VkImageView view);
float vk_bias(void);
// The factor by which the primitives' viewport exceeds the VRAM target (1, 2 or 4).
float vk_guard_band(void);
// Sets that viewport on the open VRAM pass; the position shaders divide by the factor.
void vk_set_guard_viewport(VkCommandBuffer cmd);
void vk_destroy_pipelines(void);
// A shader module of SPIR-V words (bytes long); null when the device refuses it.
VkShaderModule vk_make_module(const uint32_t* words, size_t bytes);

// Swapchain.
int vk_create_swapchain(void);
void vk_destroy_swapchain(void);
void vk_release_swap_targets(void);

// Mirror protocol.
void vk_up_add(int x0, int y0, int x1, int y1);
void vk_up_add_transfer(int x, int y, int w, int h);
void vk_flush_cpu_upload(void);
void vk_pack_flush(void);
void vk_ensure_cpu(void);
void vk_dirty_grow(int x0, int y0, int x1, int y1);
void vk_mirror_reset(void);
// Tests read the upload queue through these two.
int vk_upload_queue_count(void);
const int* vk_upload_queue_entry(int i);

// Batching.
void flush_geometry(void);
void flush_tex_batch(void);
void vk_flush_batches(void);
void vk_batches_rewind(void);
void vk_batches_reset(void);
void vkb_copy_rect(int sx, int sy, int dx, int dy, int w, int h);

// Drawing state of the table.
struct VkDrawState {
    int scale;
    int filter;
    int semi, semi_mode;
    int set_mask, check_mask;
    int tw_mask_x, tw_mask_y, tw_off_x, tw_off_y;
    int mod_r, mod_g, mod_b, raw;
    bool precise_on;
    float precise_x[3], precise_y[3];
    bool persp_on;
    float persp_w[3];
    int area_x0, area_y0, area_x1, area_y1;
};
extern VkDrawState g_vkd;
extern uint16_t* g_vk_cpu_vram;

// Batch entries used by the table.
void tri3(uint32_t c0, uint32_t c1, uint32_t c2, float x0, float y0, float x1, float y1, float x2, float y2,
          bool colours24);
// A line as the software rasteriser steps it, one square per point.
void line_points(int x0, int y0, int x1, int y1, uint16_t c0, uint16_t c1);
// A flat rectangle; one over the whole visible wide view also fills the wide surface's margins.
void vk_flat_rect(int x, int y, int w, int h, uint16_t colour);
void vk_untextured_entry(void);
void vk_textured_triangle(const int* xs, const int* ys, const int* us, const int* vs, const uint32_t* colours,
                           uint16_t page, int clut_x, int clut_y, int blend, int raw, const int* rect);
void vk_textured_rect(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x, int clut_y,
                       uint16_t page, int blend);

// Present pass: draws the picture's texture rectangle (u0, v0, u1, v1) into the letterbox of the
// swapchain image, leaving it in transfer-destination layout; 0 when the caller must blit instead.
struct VkLetterbox;
int vk_present_pass_draw(VkCommandBuffer cmd, int slot, uint32_t index, VkImageView source, const float rect[4],
                         const VkLetterbox& box, bool linear);
// After an out-of-date swapchain: the render pass, the pipeline and the per-image targets.
void vk_present_pass_release_targets(void);
void vk_present_pass_release(void);

// Overlays copied into the swapchain image (transfer-destination layout).
struct VkPresentHooks;
const VkPresentHooks& vk_present_hooks(void);
void vk_overlays_record(VkCommandBuffer cmd, int slot, VkImage target);
void vk_overlays_release(void);

// Wide surfaces.
int wide_surf_for(int key);
// Frees the surfaces and forgets the wide configuration, view and target.
void vk_wide_reset(void);
bool vk_wide_active(void);
int vk_wide_width(void);
int vk_wide_margin(void);
int vk_wide_target_key(void);
// The x the batches add in the wide pass: VRAM x = target key lands at margin + view x offset.
float vk_wide_xoff(void);
// The surface of the key without making one; -1 when none.
int vk_wide_find(int key);
VkTrackedImage* vk_wide_colour(int slot);
// Begins the main render pass on the active surface with its viewport and scissor; false when none.
bool wide_pass_begin(VkCommandBuffer cmd);
extern "C" {
void vkb_wide_configure(int width, int margin);
void vkb_wide_set_view(int enabled, int x_offset, int inset_left, int inset_right);
void vkb_wide_set_target(int key);
void vkb_wide_disable_target(void);
void vkb_wide_clear(int key, int y, int height, uint16_t colour);
void vkb_wide_clear_margins(int key, int y, int height, uint16_t colour, int flags);
// Reads the key's band y .. y + height back as 0xFFRRGGBB rows; the pixels written.
int vkb_render_wide_display(uint32_t* pixels, int pitch, int key, int y, int height);
}

// Statistics.
void vk_stats_record(uint64_t qpc);
// Tests reset the statistics through it.
void vk_stats_reset(void);
