// Software rasteriser pixel pipeline: texel fetch, texture window, CLUT, bilinear filter, modulation, blend, mask.
#include "software_fixture.h"

namespace software_pipeline_test {

namespace {

using Pipeline = SoftwareRaster;

TEST_F(Pipeline, FourBitTexelComesFromTheTopNibbleOfTheSecondWord) {
    px(64 + 1, 0) = 0xB123;      // u = 7 is bits 12-15 of the word at column base + 1
    px(256 + 0xB, 10) = 0x1234;  // CLUT entry 11
    EXPECT_EQ(texel_fetch(7, 0, 0x0001, 256, 10), 0x1234);
    px(64, 0) = 0x0004;  // u = 0: bits 0-3
    px(256 + 4, 10) = 0x7FFF;
    EXPECT_EQ(texel_fetch(0, 0, 0x0001, 256, 10), 0x7FFF);
}

TEST_F(Pipeline, EightBitPageWrapsAtTheRightEdgeOfVram) {
    px(36, 0) = 0x3412;  // page x base 15 is column 960; u = 200 reads (960 + 100) & 1023
    px(0x12, 1) = 0x7C00;
    px(0x34, 1) = 0x03E0;
    const uint16_t page = 15 | (1 << 7);
    EXPECT_EQ(texel_fetch(200, 0, page, 0, 1), 0x7C00);
    EXPECT_EQ(texel_fetch(201, 0, page, 0, 1), 0x03E0);
}

TEST_F(Pipeline, DirectTexelsUsePageYAndWrapRows) {
    px(64 + 5, 256 + 3) = 0x1111;
    EXPECT_EQ(texel_fetch(5, 3, 0x0001 | 0x10 | (2 << 7), 0, 0), 0x1111);
    EXPECT_EQ(texel_fetch(5, 3, 0x0001 | 0x10 | (3 << 7), 0, 0), 0x1111);
}

TEST_F(Pipeline, TextureWindowMapsEveryU) {
    for (int u = 0; u < 256; u++) px(u, 0) = static_cast<uint16_t>(u + 1);
    sw_set_texture_window(0x1F | (0x03 << 10));  // mask x 0x1F, offset x 3
    for (int u : {0, 7, 8, 100, 255}) EXPECT_EQ(texel_fetch(u, 0, 2 << 7, 0, 0), ((u & 7) | 0x18) + 1) << u;
    sw_set_texture_window(0);
    EXPECT_EQ(texel_fetch(100, 0, 2 << 7, 0, 0), 101);
}

TEST_F(Pipeline, TextureWindowWordLayout) {
    // Mask y 2 selects v bit 4; offset y 3 gives it the value of offset bit 1; other bits pass.
    for (int v = 0; v < 32; v++) px(0, v) = static_cast<uint16_t>(v + 1);
    sw_set_texture_window((2u << 5) | (3u << 15));  // mask y = 2 (v bit 4), offset y = 3
    EXPECT_EQ(texel_fetch(0, 0, 2 << 7, 0, 0), 0x10 + 1);  // (3 & 2) << 3 sets bit 4
    EXPECT_EQ(texel_fetch(0, 0x17, 2 << 7, 0, 0), 0x17 + 1);
}

// (texel x 8-bit colour) >> 7, limited to 31: the colour's low 3 bits count.
TEST(PipelineArithmetic, Modulation) {
    struct Case {
        int texel, colour, out;
    } cases[] = {
        {30, 128, 30},  // 128 is neutral
        {31, 255, 31},  // 7905 >> 7 = 61, limited
        {31, 200, 31},  // 48.4, limited
        {30, 64, 15},   {7, 64, 3},   {1, 64, 0},
        {31, 135, 31},  // 4185 >> 7 = 32, limited
        {20, 135, 21},  // 2700 >> 7: the low bits of 135 lift it above 20 (>> 3 first would give 20)
        {25, 7, 1},     // 175 >> 7 (colour 7 >> 3 is 0: dropping bits first gives 0)
        {31, 4, 0},     {10, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sw_modulate(rgb15(c.texel, 0, 0), c.colour, 0, 0), rgb15(c.out, 0, 0)) << c.texel << " x " << c.colour;
        EXPECT_EQ(sw_modulate(rgb15(0, c.texel, 0), 0, c.colour, 0), rgb15(0, c.out, 0)) << c.texel << " x " << c.colour;
        EXPECT_EQ(sw_modulate(rgb15(0, 0, c.texel), 0, 0, c.colour), rgb15(0, 0, c.out)) << c.texel << " x " << c.colour;
    }
    EXPECT_EQ(sw_modulate(0x8000 | rgb15(10, 10, 10), 128, 0, 192), rgb15(10, 0, 15)) << "bit 15 is left out";
}

TEST(PipelineArithmetic, BlendModes) {
    struct Case {
        int mode, dst, src, out;
    } cases[] = {
        {0, 10, 21, 15}, {0, 31, 31, 31}, {1, 20, 20, 31}, {1, 3, 4, 7},
        {2, 3, 10, 0},   {2, 10, 3, 7},   {3, 30, 31, 31}, {3, 10, 7, 11},
    };
    for (const Case& c : cases) {
        const uint16_t d = rgb15(c.dst, c.dst, c.dst), s = rgb15(c.src, 0, c.src);
        const int zero_g = c.mode == 2 ? c.dst : (c.mode == 0 ? c.dst >> 1 : c.dst);
        EXPECT_EQ(blend_pixels(d | 0x8000, s, c.mode), rgb15(c.out, zero_g, c.out)) << c.mode << " " << c.dst;
    }
}

class Bilinear : public SoftwareRaster {
protected:
    void SetUp() override {
        SoftwareRaster::SetUp();
        px(0, 0) = rgb15(31, 0, 0);
        px(1, 0) = rgb15(0, 0, 31);
        sw_rect_uv_limits(0, 255, 0, 255);
    }
    static constexpr uint16_t kPage = 2 << 7;
};

TEST_F(Bilinear, HalfWayBetweenTwoOpaqueTexelsAndAwayFromTransparentOnes) {
    // (1.0, 0.5): the sample sits between texels 0 and 1 of row 0; row 1 holds only transparent texels.
    EXPECT_EQ(texel_fetch_bilinear(kPage, 0, 0, 1.0f, 0.5f), rgb15(15, 0, 15));
    // At a texel centre only that texel counts.
    EXPECT_EQ(texel_fetch_bilinear(kPage, 0, 0, 1.5f, 0.5f), rgb15(0, 0, 31));
}

TEST_F(Bilinear, TransparentFirstTexelGivesTransparent) {
    EXPECT_EQ(texel_fetch_bilinear(kPage, 0, 0, 0.5f, 1.5f), 0);
    EXPECT_EQ(texel_fetch_bilinear(kPage, 0, 0, 2.5f, 0.5f), 0);
}

TEST_F(Bilinear, QuarterWeights) {
    px(0, 1) = rgb15(0, 31, 0);
    px(1, 1) = rgb15(31, 31, 31);
    // (0.75, 0.75): fraction 192 on both axes, neighbour +1, weight 64: 192*192, 64*192, 192*64, 64*64.
    const int q = 65536;
    const int r = (192 * 192 * 31 + 64 * 64 * 31) / q;
    const int g = (192 * 64 * 31 + 64 * 64 * 31) / q;
    const int b = (64 * 192 * 31 + 64 * 64 * 31) / q;
    EXPECT_EQ(texel_fetch_bilinear(kPage, 0, 0, 0.75f, 0.75f), rgb15(r, g, b));
}

TEST_F(Bilinear, CoordinatesBeyondAnyIntegerSampleTexelZero) {
    const uint16_t at_zero = texel_fetch_bilinear(kPage, 0, 0, 0.0f, 0.0f);
    EXPECT_EQ(texel_fetch_bilinear(kPage, 0, 0, __builtin_inff(), 0.0f), at_zero);
    EXPECT_EQ(texel_fetch_bilinear(kPage, 0, 0, 0.0f, __builtin_nanf("")), at_zero);
    EXPECT_EQ(texel_fetch_bilinear(kPage, 0, 0, -3e9f, 1e30f), at_zero);
}

TEST_F(Bilinear, MaskBitByWeightMajority) {
    px(0, 0) |= 0x8000;
    EXPECT_EQ(texel_fetch_bilinear(kPage, 0, 0, 1.0f, 0.5f), 0x8000 | rgb15(15, 0, 15));  // exactly half
    EXPECT_EQ(texel_fetch_bilinear(kPage, 0, 0, 1.25f, 0.5f) & 0x8000, 0);                // a quarter
}

TEST_F(Bilinear, LimitsKeepSamplesInsideTheDrawnTexels) {
    sw_rect_uv_limits(1, 1, 0, 255);
    EXPECT_EQ(texel_fetch_bilinear(kPage, 0, 0, 1.0f, 0.5f), rgb15(0, 0, 31));
}

TEST(PipelineArithmetic, FilterBias) {
    EXPECT_EQ(sw_filter_bias(1), 0.484375f);
    EXPECT_EQ(sw_filter_bias(2), 0.234375f);
    EXPECT_EQ(sw_filter_bias(0), 0.484375f);
}

TEST_F(Pipeline, TriangleTexelLimitsDropTheFarTexelOfAOneAxisGradient) {
    // u grows with x only: the texel at u max lies on the undrawn right edge.
    const int32_t xs[3] = {0, 16, 0}, ys[3] = {0, 0, 16}, us[3] = {0, 16, 0}, vs[3] = {0, 0, 16};
    sw_tri_uv_limits(xs, ys, us, vs);
    EXPECT_EQ(sw_state.u_min, 0);
    EXPECT_EQ(sw_state.u_max, 15);
    EXPECT_EQ(sw_state.v_max, 15);
    // Mirrored texture: u falls as x grows, so the low end is raised instead.
    const int32_t mus[3] = {16, 0, 16};
    sw_tri_uv_limits(xs, ys, mus, vs);
    EXPECT_EQ(sw_state.u_min, 1);
    EXPECT_EQ(sw_state.u_max, 16);
    // A range crossing a 256 boundary covers the whole block.
    const int32_t wide[3] = {250, 260, 250};
    sw_tri_uv_limits(xs, ys, wide, vs);
    EXPECT_EQ(sw_state.u_min, 0);
    EXPECT_EQ(sw_state.u_max, 255);
    // With a perspective triangle armed the limits are the plain extremes.
    sw_set_perspective_triangle(1, 1.0f, 1.0f, 1.0f);
    sw_tri_uv_limits(xs, ys, us, vs);
    EXPECT_EQ(sw_state.u_max, 16);
}

TEST_F(Pipeline, MaskCheckAndSetOnUntexturedPixels) {
    RasterTarget t = sw_target_vram();
    px(0, 0) = 0x8000 | rgb15(3, 3, 3);
    sw_set_mask_bits(0, 1);
    sw_set_semi_transparency(1, 1);
    sw_span_color(t, 0, 0, 2, rgb15(10, 10, 10));
    EXPECT_EQ(px(0, 0), 0x8000 | rgb15(3, 3, 3));  // protected, not blended
    EXPECT_EQ(px(1, 0), rgb15(10, 10, 10));        // blended over black, bit 15 clear
    sw_set_mask_bits(1, 0);
    sw_set_semi_transparency(0, 0);
    sw_span_color(t, 0, 0, 1, rgb15(1, 2, 3));
    EXPECT_EQ(px(0, 0), 0x8000 | rgb15(1, 2, 3));
}

TEST_F(Pipeline, TexturedPixelKeepsTexelBit15UnlessSetMask) {
    RasterTarget t = sw_target_vram();
    sw_set_semi_transparency(1, 0);
    px(5, 5) = rgb15(20, 20, 20);
    put_textured(t, 5, 5, 0x8000 | rgb15(10, 0, 0), 128, 128, 128, 0);  // semi texel: blended, bit kept
    EXPECT_EQ(px(5, 5), 0x8000 | rgb15(15, 10, 10));
    put_textured(t, 6, 5, rgb15(10, 0, 0), 128, 128, 128, 0);  // opaque texel
    EXPECT_EQ(px(6, 5), rgb15(10, 0, 0));
    put_textured(t, 7, 5, 0, 128, 128, 128, 0);  // transparent
    EXPECT_EQ(px(7, 5), 0);
    sw_set_mask_bits(1, 0);
    put_textured(t, 8, 5, rgb15(31, 0, 0), 64, 128, 128, 1);  // raw: not modulated
    EXPECT_EQ(px(8, 5), 0x8000 | rgb15(31, 0, 0));
    put_textured(t, -1, 5, rgb15(31, 0, 0), 128, 128, 128, 0);
    put_textured(t, 1024, 5, rgb15(31, 0, 0), 128, 128, 128, 0);
    EXPECT_EQ(px(1023, 4), 0);
}

}  // namespace

}  // namespace software_pipeline_test
