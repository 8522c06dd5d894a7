// Textured vertex values: page decode, sampling limits of triangles and sprites, filter and semi
// fields, depth codes, thin-strip completion and the batch policy.
#include <gtest/gtest.h>

#include <cstring>

#include "gpu/opengl/drawing/gl_batch_policy.h"
#include "gpu/opengl/textured/gl_textured_strip.h"
#include "gpu/opengl/textured/gl_textured_vertex.h"

namespace gl_textured_vertex_test {

namespace {

TEST(GlTexturedVertex, PageWordDecodes) {
    struct Case {
        uint16_t word;
        int x, y, depth;
    } cases[] = {
        {0x0000, 0, 0, 0}, {0x000F, 960, 0, 0}, {0x0010, 0, 256, 0}, {0x0085, 320, 0, 1},
        {0x0100, 0, 0, 2}, {0x0180, 0, 0, 2},  // reserved depth 3 reads as 15-bit
    };
    for (const Case& c : cases) {
        TexPageFields p = tex_page_decode(c.word);
        EXPECT_EQ(p.x, c.x) << c.word;
        EXPECT_EQ(p.y, c.y) << c.word;
        EXPECT_EQ(p.depth, c.depth) << c.word;
    }
}

struct LimitCase {
    const char* name;
    int xs[3], ys[3], us[3], vs[3];
    int perspective;
    int limits[4];
    int us_after[3], vs_after[3];
};

TEST(GlTexturedVertex, TriangleLimits) {
    const LimitCase cases[] = {
        {"u grows along x", {0, 16, 0}, {0, 0, 16}, {0, 16, 0}, {0, 0, 0}, 0, {0, 0, 15, 0}, {0, 16, 0}, {0, 0, 0}},
        {"u falls along x", {0, 16, 0}, {0, 0, 16}, {16, 0, 16}, {0, 0, 0}, 0, {1, 0, 16, 0}, {17, 1, 17}, {0, 0, 0}},
        {"v grows along y", {0, 16, 0}, {0, 0, 16}, {0, 0, 0}, {0, 0, 16}, 0, {0, 0, 0, 15}, {0, 0, 0}, {0, 0, 16}},
        {"clockwise winding keeps the rule", {0, 0, 16}, {0, 16, 0}, {0, 0, 16}, {0, 0, 0}, 0, {0, 0, 15, 0},
         {0, 0, 16}, {0, 0, 0}},
        {"span across 256", {0, 16, 0}, {0, 0, 16}, {250, 260, 250}, {0, 0, 0}, 0, {0, 0, 255, 0},
         {250, 260, 250}, {0, 0, 0}},
        {"span within a second page", {0, 16, 0}, {0, 0, 16}, {260, 270, 260}, {0, 0, 0}, 0, {4, 0, 13, 0},
         {260, 270, 260}, {0, 0, 0}},
        {"degenerate keeps min and max", {0, 5, 10}, {0, 5, 10}, {3, 9, 7}, {1, 2, 3}, 0, {3, 1, 9, 3}, {3, 9, 7},
         {1, 2, 3}},
        {"u varies on both axes, v on one", {0, 16, 0}, {0, 0, 16}, {0, 16, 16}, {0, 0, 16}, 0,
         {0, 0, 16, 15}, {0, 16, 16}, {0, 0, 16}},
        {"perspective takes plain bounds", {0, 16, 0}, {0, 0, 16}, {16, 0, 16}, {0, 0, 0}, 1, {0, 0, 16, 0},
         {16, 0, 16}, {0, 0, 0}},
    };
    for (const LimitCase& c : cases) {
        int us[3], vs[3], limits[4];
        std::memcpy(us, c.us, sizeof us);
        std::memcpy(vs, c.vs, sizeof vs);
        tex_triangle_limits(c.xs, c.ys, us, vs, c.perspective, limits);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(limits[i], c.limits[i]) << c.name << " limit " << i;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(us[i], c.us_after[i]) << c.name << " u" << i;
            EXPECT_EQ(vs[i], c.vs_after[i]) << c.name << " v" << i;
        }
    }
}

TEST(GlTexturedVertex, SpriteCornersAndLimits) {
    struct Case {
        int u0, v0, u1, v1;
        TexSpriteCorners expected;
    } cases[] = {
        {10, 0, 26, 8, {10, 0, 26, 8, {10, 0, 25, 7}}},
        {26, 0, 10, 8, {27, 0, 11, 8, {11, 0, 26, 7}}},     // flipped in u
        {0, 40, 8, 20, {0, 41, 8, 21, {0, 21, 7, 40}}},     // flipped in v
        {250, 0, 270, 1, {250, 0, 270, 1, {0, 0, 255, 0}}},  // crosses 256
        {5, 5, 5, 5, {5, 5, 5, 5, {5, 5, 5, 5}}},
    };
    for (const Case& c : cases) {
        TexSpriteCorners s = tex_sprite_corners(c.u0, c.v0, c.u1, c.v1);
        EXPECT_EQ(s.u0, c.expected.u0);
        EXPECT_EQ(s.v0, c.expected.v0);
        EXPECT_EQ(s.u1, c.expected.u1);
        EXPECT_EQ(s.v1, c.expected.v1);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(s.limits[i], c.expected.limits[i]) << c.u0 << "," << c.u1 << " " << i;
    }
}

TEST(GlTexturedVertex, FilterField) {
    struct Case {
        int bank, setting, limits_supplied, projected, precise, perspective, lod, expected;
    } cases[] = {
        {0, 2, 0, 0, 0, 0, 0, 0},   // 2D triangle: stable filter falls back to nearest
        {0, 2, 0, 0, 1, 0, 0, 2},   // precise keeps it
        {0, 2, 0, 0, 0, 1, 1, 18},  // perspective with level of detail
        {0, 1, 0, 0, 0, 0, 1, 1},   // level of detail only for 3D
        {0, 3, 1, 0, 1, 0, 1, 3},   // sprite (limits supplied) is not 3D
        {0, 3, 1, 1, 1, 0, 1, 19},  // projected triangle is
        {1, 3, 0, 0, 1, 1, 1, 0},   // texture bank: nearest
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tex_filter_field(c.bank, c.setting, c.limits_supplied, c.projected, c.precise, c.perspective, c.lod),
                  c.expected)
            << c.setting << " " << c.precise << c.perspective << c.lod;
    }
}

TEST(GlTexturedVertex, SemiCode) {
    EXPECT_EQ(tex_semi_code(-1, 0), 0);
    EXPECT_EQ(tex_semi_code(-1, 1), 8);
    EXPECT_EQ(tex_semi_code(0, 0), 1);
    EXPECT_EQ(tex_semi_code(3, 1), 12);
}

uint32_t bits_of(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

TEST(GlTexturedVertex, DepthCode) {
    EXPECT_EQ(tex_depth_code(0.0f, 1), 1.0f);
    EXPECT_EQ(tex_depth_code(-3.0f, 0), 1.0f);
    EXPECT_EQ(tex_depth_code(900.0f, 0), -900.0f);
    EXPECT_EQ(tex_depth_code(900.0f, 1), -(900.0f + 65536.0f));
    EXPECT_EQ(tex_depth_code(65535.0f, 1), -(65535.0f + 65536.0f));
    // Large depths: the pattern of z + 2 with bit 1 carrying cp; the program takes away the 2.
    float large = tex_depth_code(100000.0f, 1);
    EXPECT_GT(large, 1.5f);
    EXPECT_EQ(bits_of(large) & 7u, 2u);
    uint32_t back = bits_of(large) & ~7u;
    float z;
    std::memcpy(&z, &back, sizeof z);
    EXPECT_NEAR(z - 2.0f, 100000.0f, 0.05f);
    EXPECT_EQ(bits_of(tex_depth_code(100000.0f, 0)) & 7u, 0u);
}

TEST(GlTexturedVertex, VertexLayout) {
    TexTriangleShared s{};
    s.page = tex_page_decode(0x0093);
    s.clut_x = 320;
    s.clut_y = 480;
    s.raw = 1;
    const int limits[4] = {1, 2, 254, 253};
    std::memcpy(s.limits, limits, sizeof limits);
    s.semi = 10;
    s.window = 0xFFFFF;
    const float hd[4] = {-4.0f, 8.0f, 64.0f, 32.0f};
    std::memcpy(s.hd_rect, hd, sizeof hd);
    s.hd_mode = 5;
    s.filter = 17;
    const float rgb[3] = {0.25f, 0.5f, 1.0f};
    float v[kTexVertexFloats];
    tex_vertex_fill(v, 1.5f, 2.5f, 3.0f, 4.0f, rgb, 0.125f, s);
    const float expected[kTexVertexFloats] = {1.5f, 2.5f, 3, 4, 0.25f, 0.5f, 1.0f, 1.0f, 192, 256, 320, 480, 1, 1,
                                              1, 2, 254, 253, 10, 0.125f, 1048575.0f, -4, 8, 64, 32, 5, 17};
    for (int i = 0; i < kTexVertexFloats; ++i) EXPECT_EQ(v[i], expected[i]) << "float " << i;
}

TEST(GlTexturedStrip, CompletesAVerticalPair) {
    const int xs[3] = {0, 0, 8}, ys[3] = {0, 1, 0}, us[3] = {10, 11, 30}, vs[3] = {20, 21, 40};
    const float col[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    int ous[3], ovs[3], xs2[3], ys2[3], us2[3], vs2[3];
    float ocol[9], col2[9];
    ASSERT_EQ(psx_thin_tri_strip(xs, ys, us, vs, col, ous, ovs, ocol, xs2, ys2, us2, vs2, col2), 1);
    EXPECT_EQ(ous[1], 10);
    EXPECT_EQ(ovs[1], 20);
    EXPECT_EQ(ous[2], 30);
    EXPECT_EQ(ocol[3], 1.0f);
    EXPECT_EQ(ocol[4], 0.0f);
    const int exs[3] = {0, 8, 8}, eys[3] = {1, 0, 1}, eus[3] = {10, 30, 30}, evs[3] = {20, 40, 40};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(xs2[i], exs[i]);
        EXPECT_EQ(ys2[i], eys[i]);
        EXPECT_EQ(us2[i], eus[i]);
        EXPECT_EQ(vs2[i], evs[i]);
    }
    const float ecol2[9] = {1, 0, 0, 0, 0, 1, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(col2[i], ecol2[i]) << i;
}

TEST(GlTexturedStrip, CompletesAHorizontalPairInAnyVertexOrder) {
    // Anchor at vertex 2, partner vertex 0 one pixel to its right, third vertex below the anchor.
    const int xs[3] = {6, 5, 5}, ys[3] = {3, 9, 3}, us[3] = {1, 2, 3}, vs[3] = {4, 5, 6};
    int ous[3], ovs[3], xs2[3], ys2[3], us2[3], vs2[3];
    ASSERT_EQ(psx_thin_tri_strip(xs, ys, us, vs, nullptr, ous, ovs, nullptr, xs2, ys2, us2, vs2, nullptr), 1);
    EXPECT_EQ(ous[0], 3);
    EXPECT_EQ(ovs[0], 6);
    EXPECT_EQ(xs2[2], 6);
    EXPECT_EQ(ys2[2], 9);
}

TEST(GlTexturedStrip, RejectsTrianglesThatAreNoStripHalf) {
    const int cases[][6] = {
        {0, 0, 8, 0, 0, 0},  // the close vertices coincide
        {0, 0, 8, 0, 2, 0},  // two pixels apart
        {0, 0, 8, 0, 1, 5},  // third vertex off the anchor's row and column
    };
    const int us[3] = {0, 0, 0}, vs[3] = {0, 0, 0};
    for (const auto& c : cases) {
        const int xs[3] = {c[0], c[1], c[2]}, ys[3] = {c[3], c[4], c[5]};
        int ous[3] = {-1, -1, -1}, ovs[3], xs2[3], ys2[3], us2[3], vs2[3];
        EXPECT_EQ(psx_thin_tri_strip(xs, ys, us, vs, nullptr, ous, ovs, nullptr, xs2, ys2, us2, vs2, nullptr), 0);
        EXPECT_EQ(ous[0], -1);
    }
}

TEST(GlBatchPolicy, ClassifyTable) {
    struct Case {
        int blend, check, bank, bank_batchable, draw_class, stand_alone;
    } cases[] = {
        {-1, 0, 0, 0, 4, 0}, {1, 0, 0, 0, 4, 0},  {2, 0, 0, 0, 2, 1},  {2, 0, 0, 1, 2, 0},
        {-1, 1, 0, 0, -1, 0}, {3, 1, 0, 0, 3, 1}, {0, 1, 0, 1, 0, 0},  {-1, 1, 0, 1, -1, 0},
        // On a mod texture bank a semi-transparent primitive is drawn alone unless its bank batches.
        {1, 0, 1, 0, 4, 1},  {1, 0, 1, 1, 4, 0},  {0, 0, 1, 0, 4, 1},  {3, 0, 1, 1, 4, 0},
        {-1, 0, 1, 0, 4, 0}, {2, 0, 1, 0, 2, 1},  {1, 1, 1, 0, 1, 1},
    };
    for (const Case& c : cases) {
        GlBatchPolicy p = gl_batch_classify(c.blend, c.check, c.bank, c.bank_batchable);
        EXPECT_EQ(p.draw_class, c.draw_class) << c.blend << c.check << c.bank << c.bank_batchable;
        EXPECT_EQ(p.stand_alone, c.stand_alone) << c.blend << c.check << c.bank << c.bank_batchable;
    }
}

TEST(GlBatchPolicy, LowLevelPolicyAndName) {
    GlBatchPolicy a = gl_batch_policy_lle(1, 0, 1);
    EXPECT_EQ(a.draw_class, 4);
    EXPECT_EQ(a.stand_alone, 0);
    GlBatchPolicy b = gl_batch_policy_lle(1, 0, 0);
    EXPECT_EQ(b.draw_class, 4);
    EXPECT_EQ(b.stand_alone, 1);
    GlBatchPolicy c = gl_batch_policy_lle(-1, 0, 0);
    EXPECT_EQ(c.draw_class, -1);
    EXPECT_EQ(c.stand_alone, 0);
    EXPECT_STREQ(gl_batch_policy_name(), "HLE");
}

}  // namespace

}  // namespace gl_textured_vertex_test
