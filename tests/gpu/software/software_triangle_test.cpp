// Software rasteriser triangles: fill rule, clipping, Gouraud and texture interpolation, precise and
// perspective arming, dirty rows.
#include <algorithm>

#include "software_fixture.h"

namespace software_triangle_test {

namespace {

using Triangles = SoftwareRaster;
constexpr uint16_t kWhite = 0x7FFF;

TEST_F(Triangles, FillRuleLeavesTheRightColumnAndBottomRowUndrawn) {
    sw_draw_flat_triangle(0, 0, 4, 0, 0, 4, kWhite);
    const int span_end[4] = {3, 2, 1, 0};  // last drawn x of rows 0..3
    for (int y = 0; y <= 5; y++)
        for (int x = 0; x <= 5; x++)
            EXPECT_EQ(px(x, y), (y < 4 && x <= span_end[y]) ? kWhite : 0) << x << "," << y;
}

TEST_F(Triangles, VertexOrderDoesNotChangeCoverage) {
    const int v[3][2] = {{3, 2}, {40, 9}, {17, 33}};
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    std::vector<uint16_t> first;
    for (const auto& o : orders) {
        std::fill(vram.begin(), vram.end(), 0);
        sw_draw_flat_triangle(v[o[0]][0], v[o[0]][1], v[o[1]][0], v[o[1]][1], v[o[2]][0], v[o[2]][1], kWhite);
        if (first.empty()) first = vram;
        EXPECT_EQ(vram, first);
    }
    EXPECT_GT(lit(0, 0, 63, 63), 400);
}

TEST_F(Triangles, VerticesAboveRowZeroAreSteppedFromTheRealTop) {
    sw_draw_flat_triangle(0, -10, 20, -10, 0, 10, kWhite);
    EXPECT_EQ(lit(0, 0, 30, 0), 10);  // row 0 covers x 0..9
    EXPECT_EQ(px(9, 0), kWhite);
    EXPECT_EQ(px(10, 0), 0);
    EXPECT_EQ(lit(0, 9, 30, 9), 1);
    EXPECT_EQ(lit(0, 10, 30, 12), 0);
}

TEST_F(Triangles, DrawAreaClipsToItsInclusiveBounds) {
    sw_set_draw_area(10, 10, 20, 20);
    sw_draw_flat_triangle(-2000, -2000, 3000, -2000, -2000, 3000, kWhite);
    EXPECT_EQ(lit(0, 0, 1023, 511), 11 * 11);
    EXPECT_EQ(px(10, 10), kWhite);
    EXPECT_EQ(px(20, 20), kWhite);
}

TEST_F(Triangles, EmptyDrawAreaDrawsNothing) {
    sw_set_draw_area(-5, 600, 2000, -1);
    int x1, y1, x2, y2;
    sw_get_draw_area(&x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, 0);
    EXPECT_EQ(y1, 511);
    EXPECT_EQ(x2, 1023);
    EXPECT_EQ(y2, 0);
    sw_draw_flat_triangle(0, 0, 1023, 0, 0, 511, kWhite);
    EXPECT_EQ(lit(0, 0, 1023, 511), 0);
}

// The 8-bit channels are interpolated and each pixel truncated to 5 bits (no dithering).
TEST_F(Triangles, GouraudRowsInterpolateEightBitColoursWithTruncation) {
    // Red 135 at (10, 0): row 0 is trunc(135 x / 10) = 0, 13, 27, 40, 54, 67, 81, 94, 108, 121.
    // Row 5: the short edge holds 135 - 67 = 68 over a span of 5: 0, 13, 27, 40, 54.
    // Interpolating the 5-bit 16 instead would give 0, 1, 3, 4, 6, 8, 9, 11, 12, 14 on row 0.
    sw_draw_gouraud_triangle(0, 0, 0, 10, 0, 135, 0, 10, 0);
    const int row0[10] = {0, 1, 3, 5, 6, 8, 10, 11, 13, 15};
    for (int x = 0; x < 10; x++) EXPECT_EQ(px(x, 0), rgb15(row0[x], 0, 0)) << x;
    const int row5[5] = {0, 1, 3, 5, 6};
    for (int x = 0; x < 5; x++) EXPECT_EQ(px(x, 5), rgb15(row5[x], 0, 0)) << x;
    EXPECT_EQ(px(5, 5), 0);
}

TEST_F(Triangles, GouraudChannelsKeepTheirOwnBytes) {
    // Green and blue interpolate like red, each from its own byte of the 24-bit colour.
    sw_draw_gouraud_triangle(0, 0, 0x07FF00, 10, 0, 0x0700FF, 0, 10, 0x07FF00);
    for (int x = 0; x < 10; x++) {
        const int red = (255 * x / 10) >> 3;
        const int green = (255 - 255 * x / 10) >> 3;
        EXPECT_EQ(px(x, 0), rgb15(red, green, 0)) << x;  // blue 7 stays below one 5-bit step
    }
}

TEST_F(Triangles, GouraudSpanStartsWithTheLeftColour) {
    sw_draw_gouraud_triangle(0, 0, 0xFF00FF, 300, 40, 0x00FF00, 5, 200, 0xFFFFFF);
    // Row 0 is empty (both edges at x 0); row 1 spans 1..7 and starts with the long-edge colour.
    EXPECT_EQ(lit(0, 0, 1023, 0), 0);
    EXPECT_EQ(px(1, 1), rgb15(31, 0, 31));
    EXPECT_EQ(px(0, 1), 0);
    EXPECT_NE(px(7, 1), 0);
    EXPECT_EQ(px(8, 1), 0);
}

TEST_F(Triangles, GouraudOpaqueAndMaskCheckedPathsAgree) {
    // The opaque path works eight pixels at a time; with check mask on every pixel goes one by one.
    sw_draw_gouraud_triangle(3, 1, 0x002DFB, 700, 90, 0x8BFF03, 40, 400, 0xFD0749);
    const std::vector<uint16_t> opaque = vram;
    std::fill(vram.begin(), vram.end(), 0);
    sw_set_mask_bits(0, 1);
    sw_draw_gouraud_triangle(3, 1, 0x002DFB, 700, 90, 0x8BFF03, 40, 400, 0xFD0749);
    EXPECT_EQ(vram, opaque);
    EXPECT_EQ(px(350, 100), opaque[100 * 1024 + 350]);
    EXPECT_NE(px(350, 100), 0);
}

class TexturedTriangles : public SoftwareRaster {
protected:
    void SetUp() override {
        SoftwareRaster::SetUp();
        for (int v = 0; v < 32; v++)
            for (int u = 0; u < 32; u++) px(64 + u, v) = static_cast<uint16_t>(0x4000 | u | (v << 5));
    }
    static constexpr uint16_t kPage = 1 | (2 << 7);  // column 64, 15-bit
    static uint16_t texel(int u, int v) { return static_cast<uint16_t>(0x4000 | u | (v << 5)); }
};

TEST_F(TexturedTriangles, AffineTexelsOnRowsWithExactSteps) {
    sw_draw_textured_triangle(100, 100, 0, 0, 108, 100, 8, 0, 100, 108, 0, 8, 0, 0, kPage);
    for (int x = 0; x < 8; x++) EXPECT_EQ(px(100 + x, 100), texel(x, 0)) << x;
    for (int x = 0; x < 4; x++) EXPECT_EQ(px(100 + x, 104), texel(x, 4)) << x;
    EXPECT_EQ(px(104, 104), 0);
    EXPECT_EQ(px(108, 100), 0);
}

// Texture coordinates come from the triangle's gradients at each pixel's own position, so a
// mapping of u = x + c, v = y + c samples exactly (x + c, y + c) on every pixel of any triangle.
TEST_F(TexturedTriangles, IdentityMappingSamplesEachPixelsOwnTexel) {
    for (int v = 0; v < 128; v++)
        for (int u = 0; u < 128; u++) px(64 + u, v) = static_cast<uint16_t>(0x4000 | u | (v << 7));
    struct Tri {
        int x[3], y[3];
    } tris[] = {
        {{400, 505, 430}, {300, 337, 399}},  // slanted, clockwise
        {{400, 430, 505}, {300, 399, 337}},  // the same, counter-clockwise
        {{401, 499, 403}, {302, 303, 398}},  // nearly axis-aligned
        {{450, 404, 499}, {300, 340, 398}},  // top vertex in the middle
        {{400, 499, 420}, {398, 396, 300}},  // flat bottom, first vertex below
    };
    constexpr int cx = 400 - 10, cy = 300 - 10;  // u = x - cx, v = y - cy
    for (const Tri& t : tris) {
        std::fill(vram.begin() + 280 * 1024, vram.end(), 0);
        sw_draw_textured_triangle(t.x[0], t.y[0], t.x[0] - cx, t.y[0] - cy, t.x[1], t.y[1], t.x[1] - cx, t.y[1] - cy,
                                  t.x[2], t.y[2], t.x[2] - cx, t.y[2] - cy, 0, 0, kPage);
        int drawn = 0, wrong = 0;
        for (int y = 290; y < 410; y++) {
            for (int x = 390; x < 510; x++) {
                if (px(x, y) == 0) continue;
                ++drawn;
                wrong += px(x, y) != (0x4000 | (x - cx) | ((y - cy) << 7));
            }
        }
        EXPECT_GT(drawn, 1500) << t.x[0];
        EXPECT_EQ(wrong, 0) << "triangle with first vertex " << t.x[0] << "," << t.y[0];
    }
}

TEST_F(TexturedTriangles, FractionalGradientsRoundDownPerPixel) {
    // u = 4 (x - 100) / 6 and v = 4 (y - 100) / 6: floor per pixel, whichever vertex comes first.
    const int expect_u[6] = {0, 0, 1, 2, 2, 3};
    for (int first = 0; first < 3; first++) {
        std::fill(vram.begin() + 100 * 1024, vram.end(), 0);
        const int vx[3] = {100, 106, 100}, vy[3] = {100, 100, 106}, vu[3] = {0, 4, 0}, vv[3] = {0, 0, 4};
        const int a = first, b = (first + 1) % 3, c = (first + 2) % 3;
        sw_draw_textured_triangle(vx[a], vy[a], vu[a], vv[a], vx[b], vy[b], vu[b], vv[b], vx[c], vy[c], vu[c], vv[c], 0, 0,
                                  kPage);
        for (int x = 0; x < 6; x++) EXPECT_EQ(px(100 + x, 100), texel(expect_u[x], 0)) << "first " << first << " x " << x;
        for (int y = 0; y < 6; y++) EXPECT_EQ(px(100, 100 + y), texel(0, expect_u[y])) << "first " << first << " y " << y;
    }
}

TEST_F(TexturedTriangles, ModulationAndRaw) {
    sw_set_color_modulation(64, 128, 255, 0);
    sw_draw_textured_triangle(100, 100, 0, 0, 108, 100, 8, 0, 100, 108, 0, 8, 0, 0, kPage);
    EXPECT_EQ(px(103, 100), sw_modulate(texel(3, 0), 64, 128, 255));
    sw_set_color_modulation(64, 128, 255, 1);
    sw_draw_textured_triangle(100, 100, 0, 0, 108, 100, 8, 0, 100, 108, 0, 8, 0, 0, kPage);
    EXPECT_EQ(px(103, 100), texel(3, 0));
}

TEST_F(TexturedTriangles, ShadedTexturedUsesVertexColours) {
    // All three vertices 0x808080: modulation 128 everywhere, the texels come out unchanged.
    sw_draw_shaded_textured_triangle(100, 100, 0, 0, 0x808080, 108, 100, 8, 0, 0x808080, 100, 108, 0, 8, 0x808080, 0,
                                     0, kPage, 0);
    EXPECT_EQ(px(105, 100), texel(5, 0));
    // Vertex colour 0x000040 modulates red by 64, green and blue by 0.
    sw_draw_shaded_textured_triangle(100, 100, 0, 0, 0x40, 108, 100, 8, 0, 0x40, 100, 108, 0, 8, 0x40, 0, 0, kPage, 0);
    EXPECT_EQ(px(106, 100), rgb15(3, 0, 0));
    // The colour's low bits count: red 7 x 0x9F (159) >> 7 = 8 (159 >> 3 = 19 would give 4).
    sw_draw_shaded_textured_triangle(100, 100, 0, 0, 0x9F, 108, 100, 8, 0, 0x9F, 100, 108, 0, 8, 0x9F, 0, 0, kPage, 0);
    EXPECT_EQ(px(107, 100), rgb15(8, 0, 0));
    // Raw ignores the colours.
    sw_draw_shaded_textured_triangle(100, 100, 0, 0, 0x40, 108, 100, 8, 0, 0x40, 100, 108, 0, 8, 0x40, 0, 0, kPage, 1);
    EXPECT_EQ(px(106, 100), texel(6, 0));
}

TEST_F(TexturedTriangles, ShadedWithOneColourEqualsTheFlatModulation) {
    // The shaded path modulates four pixels at a time; the flat one pixel by pixel.
    for (int v = 0; v < 32; v++)
        for (int u = 0; u < 32; u++) px(64 + u, v) = static_cast<uint16_t>((u * 2654435761u + v * 40503u) >> 7);
    sw_set_semi_transparency(1, 1);
    for (uint32_t color : {0x00FF8840u, 0x00080808u, 0x00F0F0F0u, 0x00000000u}) {
        std::fill(vram.begin() + 200 * 1024, vram.end(), 0x1234);
        sw_draw_shaded_textured_triangle(10, 200, 0, 0, color, 300, 220, 31, 5, color, 40, 400, 3, 31, color, 0, 0,
                                         kPage, 0);
        const std::vector<uint16_t> shaded = vram;
        std::fill(vram.begin() + 200 * 1024, vram.end(), 0x1234);
        sw_set_color_modulation(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF, 0);
        sw_draw_textured_triangle(10, 200, 0, 0, 300, 220, 31, 5, 40, 400, 3, 31, 0, 0, kPage);
        EXPECT_EQ(vram, shaded) << std::hex << color;
    }
}

TEST_F(TexturedTriangles, DegenerateTriangleDrawsNothingAndDisarms) {
    sw_renderer_set_scale(2);
    sw_set_precise_triangle(1, 10 << 16, 10 << 16, 20 << 16, 20 << 16, 30 << 16, 30 << 16);
    sw_draw_textured_triangle(10, 10, 0, 0, 20, 20, 4, 4, 30, 30, 8, 8, 0, 0, kPage);
    EXPECT_EQ(lit(0, 0, 63, 63), 0);
    EXPECT_EQ(sw_state.precise_armed, 0);
}

TEST_F(TexturedTriangles, PerspectiveWithEqualWeightsMatchesAffineAndTinyWeightsFallBack) {
    sw_draw_textured_triangle(200, 100, 0, 0, 260, 110, 31, 0, 210, 150, 5, 31, 0, 0, kPage);
    const std::vector<uint16_t> affine = vram;
    for (float w : {1.0f, 1e-13f}) {
        sw_set_perspective_triangle(1, w, w, w);
        sw_draw_textured_triangle(200, 100, 0, 0, 260, 110, 31, 0, 210, 150, 5, 31, 0, 0, kPage);
        EXPECT_EQ(vram, affine) << w;
        EXPECT_EQ(sw_state.perspective_armed, 0);
    }
    sw_set_perspective_triangle(1, 1.0f, 4.0f, 0.5f);
    sw_draw_textured_triangle(200, 100, 0, 0, 260, 110, 31, 0, 210, 150, 5, 31, 0, 0, kPage);
    EXPECT_NE(vram, affine);
    EXPECT_EQ(sw_perspective_triangle_count(), 3u);
}

TEST_F(Triangles, PreciseVerticesMoveOnlyTheScaledCopy) {
    sw_renderer_set_scale(2);
    const int32_t half = 1 << 15;
    sw_set_precise_triangle(1, (10 << 16) + half, 10 << 16, (20 << 16) + half, 10 << 16, (10 << 16) + half, 20 << 16);
    sw_draw_flat_triangle(10, 10, 20, 10, 10, 20, kWhite);
    EXPECT_EQ(px(10, 10), kWhite);  // VRAM keeps the integer vertices
    EXPECT_EQ(px(20, 10), 0);
    EXPECT_EQ(hires(20, 20), 0u);  // scaled copy starts at round(2 x 10.5) = 21
    EXPECT_EQ(hires(21, 20), 0xFFFFFFu);
    EXPECT_EQ(hires(40, 20), 0xFFFFFFu);
    EXPECT_EQ(sw_state.precise_armed, 0);
    // The next triangle is drawn from its own integer vertices again.
    sw_draw_flat_triangle(100, 10, 110, 10, 100, 20, kWhite);
    EXPECT_EQ(hires(200, 20), 0xFFFFFFu);
}

TEST(PreciseRounding, HalvesRoundAwayFromZero) {
    EXPECT_EQ(sw_scale_precise(2, (10 << 16) + (1 << 15)), 21);
    EXPECT_EQ(sw_scale_precise(1, (1 << 15)), 1);
    EXPECT_EQ(sw_scale_precise(1, -(1 << 15)), -1);
    EXPECT_EQ(sw_scale_precise(3, -(5 << 16)), -15);
    EXPECT_EQ(sw_scale_precise(1, (1 << 15) - 1), 0);
}

TEST_F(Triangles, ScaledCopyDoublesTheTriangle) {
    sw_renderer_set_scale(2);
    sw_draw_flat_triangle(0, 0, 4, 0, 0, 4, kWhite);
    // At scale 2 the triangle (0,0),(8,0),(0,8): row 1 spans x 0..6, row 7 x 0..0.
    EXPECT_EQ(hires(6, 1), 0xFFFFFFu);
    EXPECT_EQ(hires(7, 1), 0u);
    EXPECT_EQ(hires(0, 7), 0xFFFFFFu);
    EXPECT_EQ(hires(1, 7), 0u);
    EXPECT_EQ(hires(0, 8), 0u);
}

TEST_F(Triangles, DirtyRowsAreTheRowsWritten) {
    gpu_vram_dirty_set_tracking(1);
    gpu_vram_dirty_clear();
    px(0, 3) = 0x8000;  // with check mask on, row 3's only pixel is protected
    sw_set_mask_bits(0, 1);
    sw_draw_flat_triangle(0, 0, 4, 0, 0, 4, kWhite);
    const uint64_t* mask = gpu_vram_dirty_mask();
    EXPECT_EQ(mask[0], 0x7u);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 3u);
    gpu_vram_dirty_set_tracking(0);
}

}  // namespace

}  // namespace software_triangle_test
