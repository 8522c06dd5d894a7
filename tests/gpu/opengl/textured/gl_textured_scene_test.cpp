// The textured path drawn through the OpenGL back end with the GL side authoritative (dual mode off)
// and read back from the GL surface: at scale 1 texel fetch of the three depths, texture window,
// page wrap, colour basis, dither offsets and batch breaks; at scale 2 bilinear edges and thin strips.
#include <gtest/gtest.h>

#include <vector>

#include "gl_textured_fixture.h"
#include "gpu/backend.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/textured/gl_textured.h"
#include "gpu/opengl/textured/gl_textured_batch.h"

namespace gl_textured_scene_test {

namespace {

using GlTexturedScene = GlTexturedTest<1>;

struct FetchRow {
    const char* name;
    uint16_t texpage;
    uint32_t window;
    int u;
    uint16_t expected;
};

// Textures: 4-bit page at x 64 with its CLUT at (0, 480); 8-bit page at x 192 with its CLUT at
// (0, 490); 15-bit pages at x 128 and x 960.
void load_textures(void (*put)(int, int, uint16_t)) {
    put(65, 0, 0x3210);  // 4-bit u 4..7: indices 0, 1, 2, 3
    for (int i = 0; i < 16; ++i) put(i, 480, static_cast<uint16_t>(0x0400 + i));
    put(193, 0, 0x0507);  // 8-bit u 2: index 7, u 3: index 5
    for (int i = 0; i < 8; ++i) put(i, 490, static_cast<uint16_t>(0x0800 + i));
    put(128 + 3, 0, 0x0013);
    put(128 + 11, 0, 0x8011);  // STP set
    put(128 + 12, 0, 0x0012);
    put(191, 0, 0x7C00);        // u 255 of the page at 960, wrapped
    put(1023, 0, 0x001F);       // what an unwrapped read would hit
}

TEST_F(GlTexturedScene, SpriteTexelFetch) {
    load_textures(put);
    const FetchRow rows[] = {
        {"4-bit u 5 reads bits 4..7 of word 1", 0x0001, 0, 5, 0x0401},
        {"4-bit u 7", 0x0001, 0, 7, 0x0403},
        {"8-bit u 3 reads the high byte", 0x0083, 0, 3, 0x0805},
        {"8-bit u 2", 0x0083, 0, 2, 0x0807},
        {"15-bit u 3 without window", 0x0102, 0, 3, 0x0013},
        {"window mask 1 offset 1: u 3 reads 11", 0x0102, 0x401, 3, 0x8011},
        {"window mask 1 offset 1: u 12 reads 12", 0x0102, 0x401, 12, 0x0012},
        {"page at 960 wraps u 255 to x 191", 0x010F, 0, 255, 0x7C00},
    };
    int x = 300;
    for (const FetchRow& r : rows) {
        table_->set_texture_window(r.window);
        const int clut_y = (r.texpage & 0x180) == 0x80 ? 490 : 480;
        table_->draw_textured_rect(x, 100, 1, 1, r.u, 0, 0, clut_y, r.texpage);
        EXPECT_EQ(get(x, 100), r.expected) << r.name;
        x += 4;
    }
}

TEST_F(GlTexturedScene, TransparentTexelLeavesThePixel) {
    put(64, 0, 0x0000);  // 4-bit indices 0: CLUT entry 0 is 0 (transparent)
    put(0, 480, 0x0000);
    put(400, 50, 0x1234);
    table_->draw_textured_rect(400, 50, 1, 1, 0, 0, 0, 480, 0x0001);
    EXPECT_EQ(get(400, 50), 0x1234);
}

TEST_F(GlTexturedScene, FiveBitColourBasis) {
    put(128, 0, 0x001F);
    struct Row {
        int accurate;
        uint8_t red;
    } rows[] = {{1, 248}, {0, 255}};
    int x = 500;
    for (const Row& r : rows) {
        gl_renderer_set_accurate_blending(r.accurate);
        push_settings();
        table_->draw_textured_rect(x, 60, 1, 1, 0, 0, 0, 0, 0x0102);
        uint8_t px[4];
        surface_rgba(x, 60, px);
        EXPECT_EQ(px[0], r.red) << "accurate " << r.accurate;
        EXPECT_EQ(get(x, 60), 0x001F);
        x += 4;
    }
}

TEST_F(GlTexturedScene, DitherOffsetsAtNativePositions) {
    // Texel red 16 modulated by 87: colour x 255 = 87, which dithers to 10 or 11.
    put(128, 0, 0x0010);
    gl_renderer_set_dithering(1);
    push_settings();
    table_->set_dither(1);
    const uint32_t c = 87;
    table_->draw_shaded_textured_triangle(32, 32, 0, 0, c, 40, 32, 0, 0, c, 32, 40, 0, 0, c, 0, 0, 0x0102, 0);
    struct Row {
        int x, y;
        uint16_t red;
    } rows[] = {
        {33, 32, 10},  // table row 0, column 1: + 0
        {32, 33, 11},  // table row 1, column 0: + 2
        {32, 32, 10},  // - 4
        {34, 33, 11},  // + 3
    };
    for (const Row& r : rows) EXPECT_EQ(get(r.x, r.y) & 31, r.red) << r.x << "," << r.y;
}

TEST_F(GlTexturedScene, ZeroWidthSpriteDrawsNothing) {
    put(128, 0, 0x001F);
    put(600, 70, 0x0001);
    table_->draw_textured_rect(600, 70, 0, 4, 0, 0, 0, 0, 0x0102);
    EXPECT_EQ(get(600, 70), 0x0001);
    EXPECT_EQ(tex_batch_flush_count(), 0u);
}

TEST_F(GlTexturedScene, ABatchLeftByAnEarlierContextIsNotDrawnIntoTheNextOne) {
    // With the CPU copy authoritative the shutdown reads nothing back and leaves the batch as it is.
    gl_renderer_set_cpu_auth_dual(1);
    put(128, 0, 0x001F);
    table_->draw_textured_triangle(0, 300, 0, 0, 4, 300, 0, 0, 0, 304, 0, 0, 0, 0, 0x0102);
    ASSERT_EQ(gl_tex_batch_pending(), 1);
    session_->stop();
    ready_ = session_->start(1);
    ASSERT_TRUE(ready_) << session_->error();
    table_->init(vram_.data());
    EXPECT_EQ(gl_tex_batch_pending(), 0);
    get(1, 301);
    EXPECT_EQ(tex_batch_flush_count(), 0u);
}

TEST_F(GlTexturedScene, The2731stTriangleStartsANewBatch) {
    put(128, 0, 0x001F);
    for (int i = 0; i < 2731; ++i)
        table_->draw_textured_triangle(0, 300, 0, 0, 4, 300, 0, 0, 0, 304, 0, 0, 0, 0, 0x0102);
    EXPECT_EQ(tex_batch_break_count(6), 1u);
    get(0, 300);
    EXPECT_EQ(tex_batch_flush_count(), 2u);
}

TEST_F(GlTexturedScene, TextureWindowChangeBreaksOnlyWithoutBatchingOrWithMaskCheck) {
    put(128, 0, 0x001F);
    struct Row {
        int batching, check, breaks;
    } rows[] = {{1, 0, 0}, {0, 0, 1}, {1, 1, 1}};
    for (const Row& r : rows) {
        gl_renderer_set_texture_window_batching(r.batching);
        table_->set_mask_bits(0, r.check);
        tex_batch_counters_reset();
        table_->set_texture_window(0);
        table_->draw_textured_triangle(0, 200, 0, 0, 4, 200, 0, 0, 0, 204, 0, 0, 0, 0, 0x0102);
        table_->set_texture_window(0x401);
        table_->draw_textured_triangle(8, 200, 0, 0, 12, 200, 0, 0, 8, 204, 0, 0, 0, 0, 0x0102);
        EXPECT_EQ(tex_batch_break_count(5), static_cast<uint64_t>(r.breaks)) << r.batching << r.check;
        get(0, 200);
    }
    gl_renderer_set_texture_window_batching(1);
    table_->set_mask_bits(0, 0);
}

}  // namespace

namespace {

using GlTexturedScale2 = GlTexturedTest<2>;

TEST_F(GlTexturedScale2, BilinearEdgeNextToATransparentTexelKeepsItsColour) {
    if (g_gl_scale.internal_scale != 2) GTEST_SKIP() << "scale 2 not available";
    put(128, 0, 0x001F);  // u 0 red, u 1 transparent, u 2 blue
    put(129, 0, 0x0000);
    put(130, 0, 0x7C00);
    table_->set_texture_filter(1);
    table_->draw_textured_rect(100, 50, 3, 1, 0, 0, 0, 0, 0x0102);
    uint8_t px[4];
    // Output pixel 201 samples half a texel right of u 0, where a quarter of u 1 would mix in.
    surface_rgba(201, 100, px);
    EXPECT_EQ(px[0], 248);
    EXPECT_EQ(px[2], 0);
    EXPECT_EQ(px[3], 0);
}

TEST_F(GlTexturedScale2, HalfOfAThinStripIsDrawnAsTheWholeStrip) {
    if (g_gl_scale.internal_scale != 2) GTEST_SKIP() << "scale 2 not available";
    put(128, 0, 0x001F);
    table_->draw_textured_triangle(10, 10, 0, 0, 10, 11, 0, 0, 18, 10, 0, 0, 0, 0, 0x0102);
    uint8_t px[4];
    // Native (16.5, 10.5) lies outside the half triangle and inside the completed strip.
    surface_rgba(33, 21, px);
    EXPECT_EQ(px[0], 248);
}

}  // namespace

}  // namespace gl_textured_scene_test
