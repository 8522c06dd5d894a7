// Polygon, line and rectangle commands as the back end receives them.
#include <gtest/gtest.h>

#include "fake_backend.h"
#include "gpu/gpu_state.h"

namespace gp0_draw_test {

namespace {

uint32_t vtx(int x, int y) { return (uint32_t(y) & 0x7FF) << 16 | (uint32_t(x) & 0x7FF); }
std::vector<double> args(std::initializer_list<double> a) { return a; }

class Gp0Draw : public testing::Test {
protected:
    void SetUp() override {
        gpu_test_reset();
        gp0({0xE3000000, 0xE4000000 | (511u << 10) | 1023, 0xE5000000 | (10u << 11) | 100});
        fake_calls().clear();
    }
};

TEST_F(Gp0Draw, FlatTriangleGetsOffsetVerticesAndA15BitColour) {
    gp0({0x20F80810, vtx(0, 0), vtx(16, 0), vtx(0, 16)});
    EXPECT_EQ(fake_ops(), (std::vector<std::string>{"set_semi_transparency", "set_perspective_triangle",
                                                    "set_precise_triangle", "set_skip_field",
                                                    "draw_flat_triangle"}));
    EXPECT_EQ(fake_calls_of("draw_flat_triangle")[0].args, args({100, 10, 116, 10, 100, 26, 0x7C22}));
    EXPECT_EQ(fake_calls_of("set_precise_triangle")[0].args[0], 0) << "no precise geometry: slot 10 cleared";
}

// The renderer gets the whole 24-bit colours: their low bits still count while interpolating.
TEST_F(Gp0Draw, ShadedTriangleCarriesOneColourPerVertex) {
    gp0({0x320000FF, vtx(0, 0), 0x0000FF07, vtx(8, 0), 0x00FF0000, vtx(0, 8)});
    EXPECT_EQ(fake_calls_of("draw_gouraud_triangle")[0].args,
              args({100, 10, 0xFF, 108, 10, 0xFF07, 100, 18, 0xFF0000}));
    EXPECT_EQ(fake_calls_of("set_semi_transparency")[0].args[0], 1);
}

TEST_F(Gp0Draw, TexturedTriangleTakesClutPageAndModulation) {
    uint32_t clut = (5u << 6 | 3u) << 16;           // clut x 3 * 16, y 5
    uint32_t page = (0x1A5u & 0x1FF) << 16;        // page attribute
    gp0({0x25102030, vtx(0, 0), clut | 0x0201, vtx(8, 0), page | 0x0403, vtx(0, 8), 0x0605});
    EXPECT_EQ(fake_calls_of("set_color_modulation")[0].args, args({0x30, 0x20, 0x10, 1}));
    EXPECT_EQ(fake_calls_of("draw_textured_triangle")[0].args,
              args({100, 10, 1, 2, 108, 10, 3, 4, 100, 18, 5, 6, 48, 5, 0x1A5}));
    EXPECT_EQ(g_gpu.texpage_x, 5u);
    EXPECT_EQ(g_gpu.texpage_y, 0u);
    EXPECT_EQ(g_gpu.semi_transparency, 1u);
    EXPECT_EQ(g_gpu.texpage_colors, 3u);
}

TEST_F(Gp0Draw, RejectedTexturedTriangleStillChangesThePage) {
    gp0({0x24000000, vtx(-512, 0), 0, vtx(600, 0), 0x00090000, vtx(0, 8), 0});
    EXPECT_TRUE(fake_ops(true).empty());
    EXPECT_EQ(g_gpu.texpage_x, 9u);
}

TEST_F(Gp0Draw, ShadedTexturedTriangleKeeps24BitColoursAndTheRawBit) {
    gp0({0x35112233, vtx(0, 0), 0, 0x00445566, vtx(8, 0), 0, 0x00778899, vtx(0, 8), 0});
    auto c = fake_calls_of("draw_shaded_textured_triangle");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].args[4], double(0x112233));
    EXPECT_EQ(c[0].args[9], double(0x445566));
    EXPECT_EQ(c[0].args[14], double(0x778899));
    EXPECT_EQ(c[0].args[18], 1);
    EXPECT_TRUE(fake_calls_of("set_color_modulation").empty());
}

TEST_F(Gp0Draw, QuadDrawsOnlyTheHalfThatFits) {
    // First half (v0, v1, v2) is 1030 wide; second half (v2, v1, v3) is 500 wide.
    gp0({0x28000000, vtx(-515, 0), vtx(0, 0), vtx(515, 10), vtx(500, 10)});
    auto tris = fake_calls_of("draw_flat_triangle");
    ASSERT_EQ(tris.size(), 1u);
    EXPECT_EQ(tris[0].args, args({615, 20, 100, 10, 600, 20, 0}));
}

TEST_F(Gp0Draw, ShadedQuadIsTwoTrianglesInVertexOrder012And213) {
    gp0({0x38000001, vtx(0, 0), 2, vtx(8, 0), 3, vtx(0, 8), 4, vtx(8, 8)});
    auto tris = fake_calls_of("draw_gouraud_triangle");
    ASSERT_EQ(tris.size(), 2u);
    EXPECT_EQ(tris[0].args[0], 100);
    EXPECT_EQ(tris[1].args, args({100, 18, 3, 108, 10, 2, 108, 18, 4}));
}

TEST_F(Gp0Draw, TexturedQuadWithAlignedTexelsIsOneSprite) {
    gp0({0x2C808080, vtx(10, 5), 0x0000, vtx(42, 5), 0x0020, vtx(10, 37), 0x2000, vtx(42, 37), 0x2020});
    EXPECT_EQ(fake_ops(true), (std::vector<std::string>{"draw_textured_rect"}));
    EXPECT_EQ(fake_calls_of("draw_textured_rect")[0].args, args({110, 15, 32, 32, 0, 0, 0, 0, 0}));
}

TEST_F(Gp0Draw, TexturedQuadWithStretchedOrMirroredTexelsIsScaled) {
    gp0({0x2C808080, vtx(10, 5), 0x0000, vtx(42, 5), 0x0040, vtx(10, 37), 0x2000, vtx(42, 37), 0x2040});
    gp0({0x2C808080, vtx(42, 5), 0x0000, vtx(10, 5), 0x0020, vtx(42, 37), 0x2000, vtx(10, 37), 0x2020});
    auto scaled = fake_calls_of("draw_textured_rect_scaled");
    ASSERT_EQ(scaled.size(), 2u);
    EXPECT_EQ(scaled[0].args, args({110, 15, 32, 32, 0, 0, 64, 32, 0, 0, 0}));
    EXPECT_EQ(scaled[1].args, args({110, 15, 32, 32, 32, 0, 0, 32, 0, 0, 0})) << "mirrored: u start above u end";
}

TEST_F(Gp0Draw, SemiTransparentRectangleQuadIsOneRectOpaqueIsTwoTriangles) {
    gp0({0x2A000000, vtx(20, 20), vtx(50, 20), vtx(20, 40), vtx(50, 40)});
    EXPECT_EQ(fake_ops(true), (std::vector<std::string>{"draw_flat_rect"}));
    EXPECT_EQ(fake_calls_of("draw_flat_rect")[0].args, args({120, 30, 30, 20, 0}));
    fake_calls().clear();
    gp0({0x28000000, vtx(20, 20), vtx(50, 20), vtx(20, 40), vtx(50, 40)});
    EXPECT_EQ(fake_ops(true), (std::vector<std::string>{"draw_flat_triangle", "draw_flat_triangle"}));
}

TEST_F(Gp0Draw, OpaqueFullScreenQuadIsOneRect) {
    gp0({0x28000000, vtx(0, 0), vtx(320, 0), vtx(0, 240), vtx(320, 240)});
    EXPECT_EQ(fake_ops(true), (std::vector<std::string>{"draw_flat_rect"}));
    EXPECT_EQ(fake_calls_of("draw_flat_rect")[0].args, args({100, 10, 320, 240, 0}));
}

TEST_F(Gp0Draw, PrimitivesOutsideTheDrawAreaAreSkipped) {
    gp0({0xE3000000 | (300u << 10) | 300});
    fake_calls().clear();
    gp0({0x20000000, vtx(0, 0), vtx(16, 0), vtx(0, 16)});
    gp0({0x40000000, vtx(0, 0), vtx(16, 0)});
    EXPECT_TRUE(fake_ops(true).empty());
}

TEST_F(Gp0Draw, LinesUpTo1023WideAreDrawn) {
    gp0({0x40000000, vtx(-512, 0), vtx(511, 0)});
    gp0({0x40000000, vtx(-512, 0), vtx(512, 0)});
    gp0({0x40000000, vtx(0, 0), vtx(0, 512)});
    auto lines = fake_calls_of("draw_line");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].args, args({-412, 10, 611, 10, 0}));
}

TEST_F(Gp0Draw, ShadedLineCarriesBothColours) {
    gp0({0x521F0000 | 0xF8, vtx(1, 2), 0x00F80000, vtx(3, 4)});
    EXPECT_EQ(fake_calls_of("set_semi_transparency")[0].args[0], 1);
    EXPECT_EQ(fake_calls_of("draw_shaded_line")[0].args, args({101, 12, 0x1F | (3u << 10), 103, 14, 0x7C00}));
}

// The size word keeps its low 10 bits of width and 9 of height, monochrome or textured: an
// oversized size wraps (1024 is 0 and draws nothing), it is not clamped.
TEST_F(Gp0Draw, VariableRectanglesMaskTheirSize) {
    const struct {
        uint32_t size;
        int w, h;  // 0: nothing drawn
    } cases[] = {
        {0x00010010, 16, 1},      {0x00010400, 0, 1},   {0x00010401, 1, 1},   {0x000103FF, 1023, 1},
        {0x02000010, 16, 0},      {0x02010010, 16, 1},  {0x01FF0001, 1, 511}, {0xFFFF0405, 5, 511},
    };
    for (const auto& c : cases) {
        for (const bool textured : {false, true}) {
            fake_calls().clear();
            if (textured)
                gp0({0x64000000, vtx(0, 0), 0, c.size});
            else
                gp0({0x60000000, vtx(0, 0), c.size});
            const auto rects = fake_calls_of(textured ? "draw_textured_rect" : "draw_flat_rect");
            if (c.w == 0 || c.h == 0) {
                EXPECT_TRUE(rects.empty()) << std::hex << c.size << " textured " << textured;
                continue;
            }
            ASSERT_EQ(rects.size(), 1u) << std::hex << c.size << " textured " << textured;
            EXPECT_EQ(rects[0].args[2], c.w) << std::hex << c.size << " textured " << textured;
            EXPECT_EQ(rects[0].args[3], c.h) << std::hex << c.size << " textured " << textured;
        }
    }
}

TEST_F(Gp0Draw, TexturedRectanglesUseTheDrawingStatePage) {
    gp0({0xE1000000 | 0x1A5, 0x65102030, vtx(4, 4), (7u << 22 | 2u << 16) | 0x0908, 0x00200010});
    EXPECT_EQ(fake_calls_of("set_color_modulation")[0].args, args({0x30, 0x20, 0x10, 1}));
    EXPECT_EQ(fake_calls_of("draw_textured_rect")[0].args, args({104, 14, 16, 32, 8, 9, 32, 7, 0x1A5}));
}

TEST_F(Gp0Draw, FixedSizeRectanglesAndWhichOnesTestVisibility) {
    gp0({0xE3000000 | (300u << 10) | 300});
    fake_calls().clear();
    gp0({0x68000000, vtx(0, 0)});               // dot: tested
    gp0({0x6C000000, vtx(0, 0), 0});            // textured dot: not tested
    gp0({0x70000000, vtx(0, 0)});               // 8x8: tested
    gp0({0x74000000, vtx(0, 0), 0});            // textured 8x8: tested
    gp0({0x78000000, vtx(0, 0)});               // 16x16: not tested
    gp0({0x7C000000, vtx(0, 0), 0});            // textured 16x16: tested
    EXPECT_EQ(fake_ops(true), (std::vector<std::string>{"draw_textured_rect", "draw_flat_rect"}));
    EXPECT_EQ(fake_calls_of("draw_textured_rect")[0].args[2], 1);
    EXPECT_EQ(fake_calls_of("draw_flat_rect")[0].args, args({100, 10, 16, 16, 0}));
}

}  // namespace

}  // namespace gp0_draw_test
