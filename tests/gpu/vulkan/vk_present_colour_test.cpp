// The colours the Vulkan present shows, read back from the swapchain image on lavapipe under Xvfb.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gpu/vulkan/vk_internal.h"
#include "gpu/vulkan/vk_services.h"
#include "vk_session.h"

namespace vk_present_colour_test {

namespace {

PFN_vkCreateSwapchainKHR s_real_create = nullptr;
PFN_vkQueuePresentKHR s_real_present = nullptr;
PFN_vkAcquireNextImageKHR s_real_acquire = nullptr;
uint8_t s_centre[4] = {};
bool s_read = false;

// The swapchain made again with transfer-source use, so that a test can copy out of its images.
VkResult create_readable(VkDevice device, const VkSwapchainCreateInfoKHR* info, const VkAllocationCallbacks* a,
                         VkSwapchainKHR* out) {
    VkSwapchainCreateInfoKHR copy = *info;
    copy.imageUsage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    return s_real_create(device, &copy, a, out);
}

VkResult out_of_date_once(VkDevice, VkSwapchainKHR, uint64_t, VkSemaphore, VkFence, uint32_t*) {
    vkf.vkAcquireNextImageKHR = s_real_acquire;
    return VK_ERROR_OUT_OF_DATE_KHR;
}

void swap_barrier(VkCommandBuffer cmd, VkImage image, VkImageLayout from, VkImageLayout to) {
    auto b = vk_info<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    b.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkf.vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &b);
}

// Copies the centre pixel of the image about to be shown, then shows it.
VkResult present_and_read(VkQueue queue, const VkPresentInfoKHR* info) {
    vkf.vkQueueWaitIdle(queue);
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    if (make_staging(4, &buffer, &memory, &mapped) && (cmd = begin_oneshot()) != VK_NULL_HANDLE) {
        const VkImage image = g_vk.swap_images[info->pImageIndices[0]];
        swap_barrier(cmd, image, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageOffset = {int32_t(g_vk.extent.width / 2), int32_t(g_vk.extent.height / 2), 0};
        region.imageExtent = {1, 1, 1};
        vkf.vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);
        swap_barrier(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
        vk_gpu_sync_internal();
        std::memcpy(s_centre, mapped, 4);
        s_read = true;
    }
    if (buffer != VK_NULL_HANDLE) staging_release(buffer, memory);
    return s_real_present(queue, info);
}

class VulkanPresentColour : public VkSessionTest {
protected:
    void SetUp() override {
        s_read = false;
        ASSERT_TRUE(start_renderer(1)) << session_->error();
        s_real_create = vkf.vkCreateSwapchainKHR;
        s_real_present = vkf.vkQueuePresentKHR;
        s_real_acquire = vkf.vkAcquireNextImageKHR;
        vkf.vkCreateSwapchainKHR = create_readable;
        vkf.vkAcquireNextImageKHR = out_of_date_once;
        vk_renderer_present_blank();  // the swapchain is made again, readable
        vkf.vkQueuePresentKHR = present_and_read;
    }
    void TearDown() override {
        vkf.vkCreateSwapchainKHR = s_real_create;
        vkf.vkQueuePresentKHR = s_real_present;
        vkf.vkAcquireNextImageKHR = s_real_acquire;
        stop_renderer();
    }
};

// The shown picture expands each 5-bit channel k to (k << 3) | (k >> 2), as the software present
// does: white is 255 and mid-grey 132.
TEST_F(VulkanPresentColour, APresentedPictureReplicatesTheHighBitsOfEachChannel) {
    const VkFormat format = g_vk.surface_format.format;
    if (format != VK_FORMAT_B8G8R8A8_UNORM && format != VK_FORMAT_R8G8B8A8_UNORM)
        GTEST_SKIP() << "swapchain format " << format << " is not plain 8-bit";
    const bool bgra = format == VK_FORMAT_B8G8R8A8_UNORM;
    const struct {
        int r, g, b;
        std::vector<int> shown;
    } cases[] = {{31, 31, 31, {255, 255, 255}}, {16, 16, 16, {132, 132, 132}}, {15, 1, 0, {123, 8, 0}},
                 {4, 3, 30, {33, 24, 247}}};
    for (const auto& c : cases) {
        VK_BACKEND.fill_rect(0, 0, 320, 240, uint16_t(c.r | c.g << 5 | c.b << 10));
        s_read = false;
        ASSERT_EQ(vk_renderer_present_vram(0, 0, 320, 240, 0, 1), 1);
        ASSERT_TRUE(s_read) << "the present was not read back";
        const std::vector<int> got = {s_centre[bgra ? 2 : 0], s_centre[1], s_centre[bgra ? 0 : 2]};
        EXPECT_EQ(got, c.shown) << c.r << " " << c.g << " " << c.b;
    }
}

}  // namespace

}  // namespace vk_present_colour_test
