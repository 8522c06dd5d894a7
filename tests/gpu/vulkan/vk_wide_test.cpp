// The Vulkan wide surfaces on lavapipe under Xvfb, read back in bands and checked against hand-made
// pictures: configuration, targets and their four slots, the second draw of every batch, band and
// margin clears, read-back and the wide present.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu/vulkan/vk_internal.h"
#include "gpu/vulkan/vk_select.h"
#include "gpu/vulkan/vk_services.h"
#include "vk_session.h"

namespace vk_wide_test {

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFFF80000u;    // 0x001F drawn: 31 * 8 per channel
constexpr uint32_t kGreen = 0xFF00F800u;  // 0x03E0 drawn

TEST(VulkanWideLetterbox, TheFourThreePartKeepsItsShape) {
    struct Case {
        int W, H, wide, margin;
        VkLetterbox want;
    };
    const Case cases[] = {
        {1280, 720, 428, 54, {0, 1, 1280, 717}},  // 1712:960
        {640, 480, 428, 54, {0, 61, 640, 358}},
        {1280, 720, 320, 0, {160, 0, 960, 720}},   // no margins: 4:3
        {1280, 720, 100, 50, {160, 0, 960, 720}},  // margins leave nothing: 4:3
    };
    for (const Case& c : cases) {
        const VkLetterbox got = vk_wide_letterbox(c.W, c.H, c.wide, c.margin);
        EXPECT_EQ(got.x, c.want.x) << c.wide << "/" << c.margin;
        EXPECT_EQ(got.y, c.want.y) << c.wide << "/" << c.margin;
        EXPECT_EQ(got.width, c.want.width) << c.wide << "/" << c.margin;
        EXPECT_EQ(got.height, c.want.height) << c.wide << "/" << c.margin;
    }
}

class VulkanWide : public VkSessionTest {
protected:
    void SetUp() override { start(1); }
    void start(int scale) { ASSERT_TRUE(start_renderer(scale)) << session_->error(); }
    void TearDown() override { stop_renderer(); }
    // The key's rows y .. y + height read back (W·s pixels a row); empty when nothing was read.
    std::vector<uint32_t> band(int key, int y, int height) {
        const int w = vk_wide_width() * g_vk.scale;
        std::vector<uint32_t> out(size_t(w) * size_t(height * g_vk.scale) + 1, 0x12345678u);
        const int n = VK_BACKEND.render_wide_display(out.data(), w * 4, key, y, height);
        EXPECT_EQ(out.back(), 0x12345678u) << "written past the band";
        out.resize(size_t(n));
        return out;
    }
};

// Expects row r of a band to be `inside` on [x0, x1) and `outside` elsewhere.
void expect_row(const std::vector<uint32_t>& b, int w, int r, int x0, int x1, uint32_t inside, uint32_t outside) {
    ASSERT_GE(b.size(), size_t(w) * size_t(r + 1));
    int wrong = 0, first = -1;
    for (int x = 0; x < w; ++x) {
        const uint32_t want = x >= x0 && x < x1 ? inside : outside;
        if (b[size_t(r) * size_t(w) + size_t(x)] != want && wrong++ == 0) first = x;
    }
    EXPECT_EQ(wrong, 0) << "row " << r << ", first wrong x " << first << ": " << std::hex
                        << b[size_t(r) * size_t(w) + size_t(first < 0 ? 0 : first)];
}

TEST_F(VulkanWide, ADrawLandsInTheColourImageAndAtItsWideX) {
    VK_BACKEND.wide_configure(428, 54);
    VK_BACKEND.wide_set_target(320);
    ASSERT_TRUE(vk_wide_active());
    VK_BACKEND.draw_flat_rect(330, 20, 30, 10, 0x001F);  // wide x = 330 + 54 - 320 = 64
    VK_BACKEND.draw_flat_triangle(320, 40, 330, 40, 320, 50, 0x03E0);
    const std::vector<uint32_t> b = band(320, 19, 32);
    ASSERT_EQ(b.size(), size_t(428 * 32));
    expect_row(b, 428, 0, 0, 0, kRed, kBlack);     // row 19
    expect_row(b, 428, 1, 64, 94, kRed, kBlack);   // row 20
    expect_row(b, 428, 10, 64, 94, kRed, kBlack);  // row 29
    expect_row(b, 428, 11, 0, 0, kRed, kBlack);    // row 30
    // Row 41 of the triangle: inside at VRAM x 322, outside left and right of it.
    EXPECT_EQ(b[22 * 428 + 56], kGreen);
    EXPECT_EQ(b[22 * 428 + 53], kBlack);
    EXPECT_EQ(b[22 * 428 + 70], kBlack);
    vk_renderer_sync_cpu();
    EXPECT_EQ(VK_BACKEND.vram_read(330, 20), 0x001F);
    EXPECT_EQ(VK_BACKEND.vram_read(359, 29), 0x001F);
    EXPECT_EQ(VK_BACKEND.vram_read(360, 29), 0x0000);
}

TEST_F(VulkanWide, TexturedBatchesAreDrawnIntoTheSurfaceToo) {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) VK_BACKEND.vram_write(512 + x, 256 + y, 0x03E0);
    VK_BACKEND.wide_configure(428, 54);
    VK_BACKEND.wide_set_target(0);
    // A 15-bit page at (512, 256): texel u, v at VRAM (512 + u, 256 + v).
    VK_BACKEND.set_color_modulation(128, 128, 128, 1);
    VK_BACKEND.draw_textured_rect(100, 60, 8, 8, 0, 0, 0, 0, uint16_t(8 | (1 << 4) | (2 << 7)));
    const std::vector<uint32_t> b = band(0, 60, 8);
    ASSERT_EQ(b.size(), size_t(428 * 8));
    for (int r = 0; r < 8; ++r) expect_row(b, 428, r, 154, 162, kGreen, kBlack);
}

TEST_F(VulkanWide, ARectangleOverTheWholeViewFillsTheMargins) {
    VK_BACKEND.wide_configure(428, 54);
    VK_BACKEND.wide_set_target(0);
    VK_BACKEND.draw_flat_rect(0, 100, 320, 4, 0x03E0);  // the whole 320-wide view
    VK_BACKEND.draw_flat_rect(0, 110, 319, 4, 0x001F);  // one short: only its own place
    const std::vector<uint32_t> b = band(0, 100, 14);
    ASSERT_EQ(b.size(), size_t(428 * 14));
    expect_row(b, 428, 0, 0, 428, kGreen, kBlack);
    expect_row(b, 428, 3, 0, 428, kGreen, kBlack);
    expect_row(b, 428, 10, 54, 373, kRed, kBlack);
    vk_renderer_sync_cpu();
    EXPECT_EQ(VK_BACKEND.vram_read(319, 103), 0x03E0);
    EXPECT_EQ(VK_BACKEND.vram_read(320, 103), 0x0000);  // VRAM is drawn the console's way only
}

TEST_F(VulkanWide, TheViewShiftsAndInsetsTheDrawing) {
    VK_BACKEND.wide_configure(428, 54);
    VK_BACKEND.wide_set_view(1, 10, 70, 0);
    VK_BACKEND.wide_set_target(0);
    VK_BACKEND.draw_flat_rect(0, 0, 20, 2, 0x001F);  // wide x 64 .. 84, the inset cuts it at 70
    const std::vector<uint32_t> b = band(0, 0, 2);
    ASSERT_EQ(b.size(), size_t(428 * 2));
    expect_row(b, 428, 0, 70, 84, kRed, kBlack);
}

TEST_F(VulkanWide, AtScaleTwoTheSurfaceIsScaled) {
    session_->stop();
    start(2);
    VK_BACKEND.wide_configure(428, 54);
    VK_BACKEND.wide_set_target(0);
    VK_BACKEND.draw_flat_rect(10, 5, 4, 1, 0x001F);
    const std::vector<uint32_t> b = band(0, 5, 1);
    ASSERT_EQ(b.size(), size_t(856 * 2));
    expect_row(b, 856, 0, 128, 136, kRed, kBlack);
    expect_row(b, 856, 1, 128, 136, kRed, kBlack);
    EXPECT_TRUE(band(0, 511, 4).size() == 856u * 2);  // rows past 512 are not read
}

TEST_F(VulkanWide, BandAndMarginClears) {
    VK_BACKEND.wide_configure(428, 54);
    VK_BACKEND.wide_clear(0, 10, 4, 0x801F);  // a clear makes the surface
    ASSERT_GE(vk_wide_find(0), 0);
    VK_BACKEND.wide_clear_margins(0, 11, 1, 0x03E0, 1);
    VK_BACKEND.wide_clear_margins(0, 12, 1, 0x03E0, 2);
    VK_BACKEND.wide_clear_margins(0, 13, 1, 0x03E0, 3);
    const std::vector<uint32_t> b = band(0, 9, 6);
    ASSERT_EQ(b.size(), size_t(428 * 6));
    // Cleared pixels read back as drawn ones do.
    const uint32_t red = kRed, green = kGreen;
    expect_row(b, 428, 0, 0, 0, red, kBlack);
    expect_row(b, 428, 1, 0, 428, red, kBlack);
    expect_row(b, 428, 2, 54, 428, red, green);
    expect_row(b, 428, 3, 0, 374, red, green);
    expect_row(b, 428, 4, 54, 374, red, green);
    expect_row(b, 428, 5, 0, 0, red, kBlack);
}

TEST_F(VulkanWide, MarginsAsWideAsTheSurfaceClearNothing) {
    VK_BACKEND.wide_configure(100, 50);
    VK_BACKEND.wide_clear(0, 0, 1, 0x001F);
    VK_BACKEND.wide_clear_margins(0, 0, 1, 0x03E0, 3);
    const std::vector<uint32_t> b = band(0, 0, 1);
    ASSERT_EQ(b.size(), size_t(100));
    expect_row(b, 100, 0, 0, 100, kRed, kBlack);
}

TEST_F(VulkanWide, ConfiguringAgainKeepsTheSurfacesAndANewWidthFreesThem) {
    VK_BACKEND.wide_configure(428, 54);
    for (int key : {0, 320, 640, 960}) VK_BACKEND.wide_set_target(key);
    for (int key : {0, 320, 640, 960}) EXPECT_GE(vk_wide_find(key), 0) << key;
    VK_BACKEND.wide_configure(428, 54);
    EXPECT_TRUE(vk_wide_active());
    for (int key : {0, 320, 640, 960}) EXPECT_GE(vk_wide_find(key), 0) << key;
    VK_BACKEND.wide_configure(400, 40);
    EXPECT_FALSE(vk_wide_active());
    for (int key : {0, 320, 640, 960}) EXPECT_LT(vk_wide_find(key), 0) << key;
    VK_BACKEND.wide_set_target(0);
    EXPECT_TRUE(vk_wide_active());
    VK_BACKEND.wide_configure(0, 40);  // off: no surfaces, nothing stored
    EXPECT_EQ(vk_wide_width(), 0);
    EXPECT_EQ(vk_wide_margin(), 0);
    VK_BACKEND.wide_set_target(0);
    EXPECT_FALSE(vk_wide_active());
}

TEST_F(VulkanWide, AFifthDisplayGetsNoSurfaceButItsPrimitivesReachVram) {
    VK_BACKEND.wide_configure(428, 54);
    for (int key : {0, 320, 640, 960}) VK_BACKEND.wide_set_target(key);
    VK_BACKEND.wide_set_target(100);
    EXPECT_FALSE(vk_wide_active());
    EXPECT_LT(vk_wide_find(100), 0);
    VK_BACKEND.draw_flat_rect(100, 0, 8, 8, 0x001F);
    vk_renderer_sync_cpu();
    EXPECT_EQ(VK_BACKEND.vram_read(107, 7), 0x001F);
    VK_BACKEND.wide_disable_target();
    VK_BACKEND.wide_set_target(960);
    EXPECT_TRUE(vk_wide_active());
}

TEST_F(VulkanWide, ReadingOrPresentingAKeyWithoutASurfaceDoesNothing) {
    uint32_t pixels[16] = {};
    EXPECT_EQ(VK_BACKEND.render_wide_display(pixels, 64, 0, 0, 1), 0);  // wide rendering off
    EXPECT_EQ(vk_renderer_present_wide(0, 0, 240, 0), 0);
    VK_BACKEND.wide_configure(428, 54);
    EXPECT_EQ(VK_BACKEND.render_wide_display(pixels, 64, 0, 0, 1), 0);
    EXPECT_LT(vk_wide_find(0), 0);  // and made none
    EXPECT_EQ(vk_renderer_present_wide(0, 0, 240, 0), 0);
    VK_BACKEND.wide_set_target(0);
    vk_stats_reset();
    EXPECT_EQ(vk_renderer_present_wide(0, 0, 240, 1), 1);
    char json[2048];
    vk_perf_json(json, sizeof json, 1, nullptr);
    EXPECT_NE(std::string(json).find("{\"f\":0,"), std::string::npos) << json;
    vk_stats_reset();
}

TEST_F(VulkanWide, BeforeTheImagesExistATargetIsNone) {
    session_->stop();
    VK_BACKEND.wide_configure(428, 54);
    VK_BACKEND.wide_set_target(0);
    EXPECT_FALSE(vk_wide_active());
    EXPECT_EQ(vk_wide_width(), 0);
}

}  // namespace

}  // namespace vk_wide_test
