// The Vulkan renderer on lavapipe under Xvfb: start and shutdown, shutdown after an injected
// failure, the recording helpers (layouts, pipeline cache, blit ring, staging pool) and the VRAM
// mirror protocol's paths through the device.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gpu/software/sw_backend.h"
#include "gpu/vulkan/vk_internal.h"
#include "gpu/vulkan/vk_services.h"
#include "vk_session.h"

namespace vk_device_test {

namespace {

class VulkanDevice : public VkSessionTest {
protected:
    void SetUp() override { ASSERT_TRUE(start_renderer(1)) << session_->error(); }
    void TearDown() override {
        vk_functions_refuse(nullptr);
        stop_renderer();
    }
};

TEST_F(VulkanDevice, StartsReadyAndShutsDownToNothing) {
    EXPECT_TRUE(g_vk.ready);
    EXPECT_NE(g_vk.device, VK_NULL_HANDLE);
    EXPECT_NE(g_vk.swapchain, VK_NULL_HANDLE);
    EXPECT_NE(g_vk.pack_pipeline, VK_NULL_HANDLE);
    session_->stop();
    EXPECT_FALSE(g_vk.ready);
    EXPECT_EQ(g_vk.device, VK_NULL_HANDLE);
    EXPECT_EQ(g_vk.instance, VK_NULL_HANDLE);
    EXPECT_EQ(g_vk.colour.image, VK_NULL_HANDLE);
    for (const VkStagingSlot& s : g_vk.staging) EXPECT_EQ(s.buffer, VK_NULL_HANDLE);
    vk_renderer_shutdown();  // a second shutdown has nothing left to do
    EXPECT_FALSE(g_vk.ready);
}

TEST_F(VulkanDevice, AMissingEntryPointFailsTheStartAndShutdownDestroysWhatWasMade) {
    session_->stop();
    for (const char* name : {"vkGetPhysicalDeviceSurfaceSupportKHR", "vkCmdClearAttachments", "vkCreateInstance"}) {
        vk_functions_refuse(name);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(session_->start(1)) << name;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(std::string("psxzorv: vulkan: missing ") + name), std::string::npos) << out;
        EXPECT_FALSE(g_vk.ready);
        vk_renderer_shutdown();
        EXPECT_EQ(g_vk.device, VK_NULL_HANDLE) << name;
        EXPECT_EQ(g_vk.instance, VK_NULL_HANDLE) << name;
        EXPECT_EQ(g_vk.surface, VK_NULL_HANDLE) << name;
    }
    vk_functions_refuse(nullptr);
    ASSERT_TRUE(session_->start(1)) << session_->error();
    EXPECT_TRUE(g_vk.ready);
}

TEST_F(VulkanDevice, LayoutTrackingRecordsOnlyChanges) {
    VkCommandBuffer cmd = begin_oneshot();
    ASSERT_NE(cmd, VK_NULL_HANDLE);
    const VkImageLayout before = g_vk.scratch.layout;
    vk_img_to(cmd, g_vk.scratch, before);
    EXPECT_EQ(g_vk.scratch.layout, before);
    vk_img_to(cmd, g_vk.scratch, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(g_vk.scratch.layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    vk_gpu_sync_internal();
    EXPECT_EQ(g_vk.oneshot, VK_NULL_HANDLE);
}

TEST_F(VulkanDevice, PipelinesAreMadeOncePerState) {
    const VkPipeline a = get_pipeline(1, 2, 1, 0);
    ASSERT_NE(a, VK_NULL_HANDLE);
    EXPECT_EQ(get_pipeline(1, 2, 1, 0), a);
    EXPECT_NE(get_pipeline(1, 2, 1, 1), a);
    EXPECT_EQ(g_vk.pipelines[0 + 2 * 1 + 6 * 2 + 60 * 1], a);
}

TEST_F(VulkanDevice, TheSixtyFifthBlitSetWaitsForTheQueueFirst) {
    vk_gpu_sync_internal();
    const uint32_t syncs = g_vk_stats.sync;
    for (int i = 0; i < 64; ++i) vk_take_blit_set(g_vk.upload.view);
    EXPECT_EQ(g_vk_stats.sync, syncs);
    vk_take_blit_set(g_vk.upload.view);
    EXPECT_EQ(g_vk_stats.sync, syncs + 1);
    EXPECT_EQ(g_vk.blit_ring, 1);
}

TEST_F(VulkanDevice, StagingIsBestFitAndASeventeenthBufferIsNotKept) {
    vk_gpu_sync_internal();
    for (VkStagingSlot& s : g_vk.staging)
        if (s.buffer) staging_destroy(s.buffer, s.memory);
    VkBuffer b[17];
    VkDeviceMemory m[17];
    void* p[17];
    ASSERT_TRUE(make_staging(4096, &b[0], &m[0], &p[0]));
    ASSERT_TRUE(make_staging(1024, &b[1], &m[1], &p[1]));
    staging_release(b[0], m[0]);
    staging_release(b[1], m[1]);
    VkBuffer got;
    VkDeviceMemory got_m;
    void* got_p;
    ASSERT_TRUE(make_staging(100, &got, &got_m, &got_p));
    EXPECT_EQ(got, b[1]);
    staging_release(got, got_m);
    for (int i = 0; i < 17; ++i) ASSERT_TRUE(make_staging(64, &b[i], &m[i], &p[i])) << i;
    int pooled = 0;
    for (const VkStagingSlot& s : g_vk.staging) pooled += s.buffer != VK_NULL_HANDLE;
    EXPECT_EQ(pooled, 16);
    for (int i = 0; i < 17; ++i) staging_release(b[i], m[i]);
    pooled = 0;
    for (const VkStagingSlot& s : g_vk.staging) pooled += s.buffer != VK_NULL_HANDLE && !s.in_use;
    EXPECT_EQ(pooled, 16);
}

TEST_F(VulkanDevice, AFillLeftOfVramQueuesTheWrappedColumns) {
    VK_BACKEND.fill_rect(-8, 10, 16, 4, 0x7C00);
    ASSERT_EQ(vk_upload_queue_count(), 2);
    const int* right = vk_upload_queue_entry(0);
    const int* left = vk_upload_queue_entry(1);
    EXPECT_EQ((std::vector<int>(right + 1, right + 5)), (std::vector<int>{1016, 10, 1023, 13}));
    EXPECT_EQ((std::vector<int>(left + 1, left + 5)), (std::vector<int>{0, 10, 7, 13}));
    VK_BACKEND.draw_flat_rect(500, 500, 2, 2, 0x001F);  // forces the upload, then a read-back
    vk_renderer_sync_cpu();
    EXPECT_EQ(vram_[10 * 1024 + 1016], 0x7C00);
    EXPECT_EQ(vram_[13 * 1024 + 7], 0x7C00);
    EXPECT_EQ(vram_[501 * 1024 + 501], 0x001F);
}

VkResult VKAPI_PTR refuse_buffer(VkDevice, const VkBufferCreateInfo*, const VkAllocationCallbacks*, VkBuffer*) {
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}

TEST_F(VulkanDevice, AnUploadWithoutStagingKeepsItsChangesQueued) {
    vk_gpu_sync_internal();
    for (VkStagingSlot& s : g_vk.staging)
        if (s.buffer) staging_destroy(s.buffer, s.memory);
    VK_BACKEND.fill_rect(16, 16, 32, 8, 0x03E0);
    const PFN_vkCreateBuffer create = vkf.vkCreateBuffer;
    vkf.vkCreateBuffer = refuse_buffer;
    vk_flush_cpu_upload();
    vkf.vkCreateBuffer = create;
    ASSERT_EQ(vk_upload_queue_count(), 1);
    vk_flush_cpu_upload();
    EXPECT_EQ(vk_upload_queue_count(), 0);
    // The device saw the fill: draw elsewhere so the read-back replaces the CPU copy.
    VK_BACKEND.draw_flat_rect(600, 300, 4, 4, 0x001F);
    vram_[20 * 1024 + 20] = 0;
    vk_renderer_sync_cpu();
    EXPECT_EQ(vram_[20 * 1024 + 20], 0x03E0);
}

int buffer_refusals = 0;
PFN_vkCreateBuffer real_create_buffer = nullptr;

VkResult VKAPI_PTR refuse_some_buffers(VkDevice device, const VkBufferCreateInfo* info,
                                       const VkAllocationCallbacks* allocator, VkBuffer* buffer) {
    if (buffer_refusals > 0) {
        --buffer_refusals;
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }
    return real_create_buffer(device, info, allocator, buffer);
}

TEST_F(VulkanDevice, ASyncWhoseUploadFailsKeepsTheCpuChanges) {
    vk_gpu_sync_internal();
    for (VkStagingSlot& s : g_vk.staging)
        if (s.buffer) staging_destroy(s.buffer, s.memory);
    // A draw leaves the device newer than the CPU copy; the fill after it waits in the queue.
    VK_BACKEND.draw_flat_rect(600, 300, 4, 4, 0x001F);
    VK_BACKEND.fill_rect(16, 16, 32, 8, 0x03E0);
    // The upload's first staging buffer is refused; the read-back's would be had.
    real_create_buffer = vkf.vkCreateBuffer;
    vkf.vkCreateBuffer = refuse_some_buffers;
    buffer_refusals = 1;
    vk_renderer_sync_cpu();
    vkf.vkCreateBuffer = real_create_buffer;
    EXPECT_EQ(vk_upload_queue_count(), 1);
    EXPECT_EQ(vram_[20 * 1024 + 20], 0x03E0) << "the fill is still in the CPU copy";
    vk_renderer_sync_cpu();
    EXPECT_EQ(vk_upload_queue_count(), 0);
    EXPECT_EQ(vram_[20 * 1024 + 20], 0x03E0);
    EXPECT_EQ(vram_[301 * 1024 + 601], 0x001F) << "the second sync read the draw back";
}

TEST_F(VulkanDevice, ReadBackAfterADrawAndNotAgainWithoutOne) {
    VK_BACKEND.draw_flat_triangle(10, 10, 60, 10, 10, 60, 0x1234 & 0x7FFF);
    const uint32_t before = g_vk_stats.pack;
    vk_renderer_sync_cpu();
    EXPECT_GT(g_vk_stats.pack, before) << "the draw made the device newer: read back";
    EXPECT_EQ(vram_[20 * 1024 + 20], 0x1234);
    const uint32_t packs = g_vk_stats.pack;
    vk_renderer_sync_cpu();
    EXPECT_EQ(g_vk_stats.pack, packs);
    EXPECT_EQ(VK_BACKEND.vram_read(20, 20), 0x1234);
}

TEST_F(VulkanDevice, ATexturedDrawSamplesAClutRowThatWasJustDrawnOver) {
    // A 4-bit page at x 64 whose texels are all index 1; the CLUT on row 480 is drawn, not uploaded.
    std::vector<uint16_t> page(16 * 16, 0x1111);
    VK_BACKEND.vram_transfer_in(64, 0, 16, 16, page.data());
    VK_BACKEND.draw_flat_rect(0, 480, 16, 1, 0x7C1F);
    VK_BACKEND.draw_textured_rect(200, 200, 16, 16, 0, 0, 0, 480, 0x0001);
    vk_renderer_sync_cpu();
    EXPECT_EQ(vram_[205 * 1024 + 205], 0x7C1F);
}

}  // namespace

namespace {

TEST_F(VulkanDevice, EachPresentRecordsOneFrameWithItsWork) {
    vk_stats_reset();
    VK_BACKEND.fill_rect(0, 0, 320, 240, 0x001F);
    EXPECT_EQ(vk_renderer_present_vram(0, 0, 320, 240, 0, 1), 1);
    const std::vector<uint32_t> picture(64 * 48, 0xFF00FF00u);
    vk_renderer_present_cpu(picture.data(), 64, 48, 1, 0);
    vk_renderer_present_cpu(nullptr, 64, 48, 1, 0);
    vk_renderer_present_blank();
    std::string json(8192, '\0');
    int truncated = 1;
    json.resize(vk_perf_json(json.data(), json.size(), 10, &truncated));
    EXPECT_EQ(truncated, 0);
    size_t frames = 0;
    for (size_t at = json.find("{\"f\":"); at != std::string::npos; at = json.find("{\"f\":", at + 1)) ++frames;
    EXPECT_EQ(frames, 4u) << json;
    EXPECT_EQ(json.find("{\"f\":0,"), 1u) << json;
    EXPECT_NE(json.find("\"upload\":1,"), std::string::npos) << json;
    session_->stop();
    EXPECT_EQ(vk_renderer_present_vram(0, 0, 320, 240, 0, 1), 0);
    vk_stats_reset();
}

}  // namespace

}  // namespace vk_device_test
