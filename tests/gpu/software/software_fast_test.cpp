// Software rasteriser fast loops against the reference loops: random primitives of every kind in
// random drawing modes, VRAM and the scaled copy compared pixel for pixel at scales 1 and 4.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "gpu/software/sw_internal.h"
#include "gpu/software/sw_span8.h"
#include "software_fixture.h"

namespace software_fast_test {

namespace {

struct Picture {
    std::vector<uint16_t> vram;
    std::vector<uint16_t> scaled;
};

int coord(std::mt19937& rng, int base, int spread) { return base + static_cast<int>(rng() % (2 * spread + 1)) - spread; }
uint32_t colour24(std::mt19937& rng) { return rng() & 0xFFFFFF; }

// Drawing modes as the GP0 environment commands set them; half of the draws leave mask testing
// and blending off so that the fast loops run.
void random_modes(std::mt19937& rng) {
    const bool plain = rng() & 1;
    sw_set_semi_transparency(plain ? 0 : static_cast<int>(rng() & 1), static_cast<int>(rng() & 3));
    sw_set_mask_bits(static_cast<int>(rng() & 1), plain ? 0 : static_cast<int>(rng() & 1));
    sw_set_texture_window(rng() % 4 == 0 ? rng() & 0xFFFFF : 0);
    const int raw = rng() % 4 == 0;
    if (rng() & 1)
        sw_set_color_modulation(0x80, 0x80, 0x80, raw);
    else
        sw_set_color_modulation(static_cast<int>(rng() & 0xFF), static_cast<int>(rng() & 0xFF),
                                static_cast<int>(rng() & 0xFF), raw);
    const int x1 = static_cast<int>(rng() % 64), y1 = static_cast<int>(rng() % 64);
    sw_set_draw_area(x1, y1, x1 + 400 + static_cast<int>(rng() % 600), y1 + 200 + static_cast<int>(rng() % 250));
}

void random_primitive(std::mt19937& rng) {
    const int cx = static_cast<int>(rng() % 900), cy = static_cast<int>(rng() % 480);
    const int spread = 4 + static_cast<int>(rng() % 120);
    int x[3], y[3], u[3], v[3];
    uint32_t c[3];
    for (int k = 0; k < 3; k++) {
        x[k] = coord(rng, cx, spread);
        y[k] = coord(rng, cy, spread);
        u[k] = static_cast<int>(rng() & 0xFF);
        v[k] = static_cast<int>(rng() & 0xFF);
        c[k] = colour24(rng);
    }
    const uint16_t page = static_cast<uint16_t>((rng() & 0x1F) | (rng() % 3) << 7);
    const int clut_x = static_cast<int>(rng() % 64) * 16, clut_y = static_cast<int>(rng() % 512);
    const uint16_t colour = static_cast<uint16_t>(rng() & 0x7FFF);
    switch (rng() % 9) {
    case 0: sw_draw_flat_triangle(x[0], y[0], x[1], y[1], x[2], y[2], colour); break;
    case 1: sw_draw_gouraud_triangle(x[0], y[0], c[0], x[1], y[1], c[1], x[2], y[2], c[2]); break;
    case 2:
        sw_draw_textured_triangle(x[0], y[0], u[0], v[0], x[1], y[1], u[1], v[1], x[2], y[2], u[2], v[2],
                                  static_cast<uint16_t>(clut_x), static_cast<uint16_t>(clut_y), page);
        break;
    case 3:
        sw_draw_shaded_textured_triangle(x[0], y[0], u[0], v[0], c[0], x[1], y[1], u[1], v[1], c[1], x[2], y[2], u[2],
                                         v[2], c[2], static_cast<uint16_t>(clut_x), static_cast<uint16_t>(clut_y), page,
                                         static_cast<int>(rng() % 4 == 0));
        break;
    case 4: sw_draw_flat_rect(x[0], y[0], spread, spread / 2 + 1, colour); break;
    case 5: sw_draw_textured_rect(x[0], y[0], spread, spread / 2 + 1, u[0], v[0], clut_x, clut_y, page); break;
    case 6:
        sw_draw_textured_rect_scaled(x[0], y[0], spread, spread / 2 + 1, u[0], v[0], u[1], v[1],
                                     static_cast<uint16_t>(clut_x), static_cast<uint16_t>(clut_y), page);
        break;
    case 7: sw_draw_line(x[0], y[0], x[1], y[1], colour); break;
    default: sw_draw_shaded_line(x[0], y[0], colour, x[1], y[1], static_cast<uint16_t>(rng() & 0x7FFF)); break;
    }
}

Picture draw_scene(uint32_t seed, int scale, bool exact, bool avx2 = true) {
    sw_renderer_reset_for_test();
    sw_set_avx2(avx2);
    std::mt19937 rng(seed);
    Picture out;
    out.vram.resize(1024 * 512);
    for (uint16_t& p : out.vram) p = static_cast<uint16_t>(rng());
    sw_set_exact_only(exact ? 1 : 0);
    sw_renderer_init(out.vram.data());
    sw_renderer_set_scale(scale);
    for (int i = 0; i < 400; i++) {
        if (i % 8 == 0) random_modes(rng);
        random_primitive(rng);
    }
    if (sw_state.scaled != nullptr)
        out.scaled.assign(sw_state.scaled, sw_state.scaled + static_cast<size_t>(sw_state.scaled_width) * sw_state.scaled_height);
    sw_set_exact_only(0);
    sw_renderer_reset_for_test();
    return out;
}

class SoftwareFastLoops : public ::testing::TestWithParam<int> {};

TEST_P(SoftwareFastLoops, RandomPrimitivesDrawTheSamePixels) {
    const int scale = GetParam();
    for (uint32_t seed : {1u, 2u, 3u}) {
        const Picture exact = draw_scene(seed, scale, true);
        // The 256-bit span loops where the CPU has them, then the 128-bit loops alone.
        for (bool avx2 : {true, false}) {
            const Picture fast = draw_scene(seed, scale, false, avx2);
            ASSERT_EQ(first_difference(exact.vram, fast.vram), -1) << "seed " << seed << ", avx2 " << avx2;
            ASSERT_EQ(first_difference(exact.scaled, fast.scaled), -1) << "seed " << seed << ", avx2 " << avx2;
        }
    }
}

// Textured triangles far larger than the target: their texture planes have denominators past
// what the four-lane steppers take, so the fast loops fall back to the one-pixel steppers.
struct HugeTriangle {
    int x[3], y[3], u[3], v[3];
};

Picture draw_huge(const HugeTriangle& h, int scale, bool exact) {
    sw_renderer_reset_for_test();
    Picture out;
    out.vram.assign(1024 * 512, 0x1234);
    for (int i = 0; i < 64 * 16; i++) out.vram[(i / 64) * 1024 + 960 + i % 64] = static_cast<uint16_t>(i * 0x9E37 | 1);
    for (int i = 0; i < 16; i++) out.vram[500 * 1024 + i] = static_cast<uint16_t>(0x0421 * (i + 1));
    sw_set_exact_only(exact ? 1 : 0);
    sw_renderer_init(out.vram.data());
    sw_renderer_set_scale(scale);
    sw_set_draw_area(0, 0, 1023, 511);
    sw_set_color_modulation(0x90, 0x70, 0x50, 0);
    sw_draw_shaded_textured_triangle(h.x[0], h.y[0], h.u[0], h.v[0], 0x0000FF, h.x[1], h.y[1], h.u[1], h.v[1], 0x00FF00,
                                     h.x[2], h.y[2], h.u[2], h.v[2], 0xFF0000, 0, 500, 15, 0);
    sw_draw_textured_triangle(h.x[0], h.y[0] + 3, h.u[0], h.v[0], h.x[1], h.y[1] + 3, h.u[1], h.v[1], h.x[2],
                              h.y[2] + 3, h.u[2], h.v[2], 0, 500, 15);
    if (sw_state.scaled != nullptr)
        out.scaled.assign(sw_state.scaled, sw_state.scaled + static_cast<size_t>(sw_state.scaled_width) * sw_state.scaled_height);
    sw_set_exact_only(0);
    sw_renderer_reset_for_test();
    return out;
}

TEST_P(SoftwareFastLoops, HugeTexturedTrianglesDrawTheSamePixels) {
    const int scale = GetParam();
    const HugeTriangle cases[] = {
        // Denominator past 2^30 at every scale.
        {{-40000, 50000, 0}, {-30000, 0, 40000}, {0, 255, 17}, {0, 3, 255}},
        // About 2^27: in the lanes at scale 1, past them at scale 4.
        {{-5000, 6000, 100}, {-4000, 300, 9000}, {255, 0, 128}, {7, 250, 0}},
        // The whole target, in the lanes.
        {{0, 1023, 0}, {0, 0, 511}, {0, 255, 0}, {0, 0, 255}},
    };
    for (const HugeTriangle& h : cases) {
        const Picture exact = draw_huge(h, scale, true);
        const Picture fast = draw_huge(h, scale, false);
        ASSERT_EQ(first_difference(exact.vram, fast.vram), -1) << "triangle at x " << h.x[0];
        ASSERT_EQ(first_difference(exact.scaled, fast.scaled), -1) << "triangle at x " << h.x[0];
    }
}

// Textured triangles drawn into their own texture page (15-bit, page 0) over a patterned VRAM: the
// fast loops must agree with the reference wherever the pixels drawn are texels read later.
struct OwnPageTriangle {
    const char* what;
    int x[3], y[3], u[3], v[3];
    uint32_t window;
};

Picture draw_own_page(const OwnPageTriangle& c, int scale, bool exact) {
    sw_renderer_reset_for_test();
    Picture out;
    out.vram.resize(1024 * 512);
    for (size_t i = 0; i < out.vram.size(); i++) out.vram[i] = static_cast<uint16_t>((i * 0x9E37) ^ (i >> 7));
    sw_set_exact_only(exact ? 1 : 0);
    sw_renderer_init(out.vram.data());
    sw_renderer_set_scale(scale);
    sw_set_draw_area(0, 0, 1023, 511);
    sw_set_texture_window(c.window);
    sw_set_color_modulation(0x90, 0x70, 0x50, 0);
    constexpr uint16_t kPage0Direct = 2 << 7;
    sw_draw_shaded_textured_triangle(c.x[0], c.y[0], c.u[0], c.v[0], 0x0000FF, c.x[1], c.y[1], c.u[1], c.v[1], 0x00FF00,
                                     c.x[2], c.y[2], c.u[2], c.v[2], 0xFF0000, 0, 0, kPage0Direct, 0);
    sw_draw_textured_triangle(c.x[0], c.y[0] + 5, c.u[0], c.v[0], c.x[1], c.y[1] + 5, c.u[1], c.v[1], c.x[2],
                              c.y[2] + 5, c.u[2], c.v[2], 0, 0, kPage0Direct);
    if (sw_state.scaled != nullptr)
        out.scaled.assign(sw_state.scaled, sw_state.scaled + static_cast<size_t>(sw_state.scaled_width) * sw_state.scaled_height);
    sw_set_exact_only(0);
    sw_renderer_reset_for_test();
    return out;
}

TEST_P(SoftwareFastLoops, TrianglesInTheirOwnTexturePageDrawTheSamePixels) {
    const int scale = GetParam();
    const OwnPageTriangle cases[] = {
        {"each pixel reads the one left of it", {40, 120, 40}, {40, 40, 120}, {39, 119, 39}, {40, 40, 120}, 0},
        {"each pixel reads the row above it", {40, 120, 40}, {40, 40, 120}, {40, 120, 40}, {39, 39, 119}, 0},
        {"texels elsewhere in the page", {150, 230, 150}, {150, 150, 230}, {0, 60, 0}, {0, 0, 60}, 0},
        {"texels beside it, their box range past 255", {10, 90, 10}, {10, 10, 90}, {200, 255, 255}, {10, 10, 90}, 0},
        {"a window moving the texels under it", {150, 230, 150}, {150, 150, 230}, {0, 60, 0}, {0, 0, 60}, 0xF7BDE},
    };
    for (const OwnPageTriangle& c : cases) {
        const Picture exact = draw_own_page(c, scale, true);
        const Picture fast = draw_own_page(c, scale, false);
        ASSERT_EQ(first_difference(exact.vram, fast.vram), -1) << c.what;
        ASSERT_EQ(first_difference(exact.scaled, fast.scaled), -1) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, SoftwareFastLoops, ::testing::Values(1, 4));

// Which drawn boxes may change the texels a primitive reads: only the VRAM columns and rows of its
// texel range, or the whole page when a window or a wrap makes the range unknown, and the CLUT.
TEST(SoftwareTexelOverlap, BoxesMeetOnlyTheTexelsRead) {
    struct Case {
        const char* what;
        int x0, y0, x1, y1;
        uint16_t texpage;
        int clut_x, clut_y;
        int u0, u1, v0, v1;
        uint32_t window;
        bool meets;
    };
    constexpr uint16_t k4 = 0, k15 = 2 << 7, kLower = 0x10;
    const Case cases[] = {
        {"15-bit texels away from the box", 150, 150, 230, 230, k15, 0, 480, 0, 60, 0, 60, 0, false},
        {"the whole 15-bit page", 150, 150, 230, 230, k15, 0, 480, 0, 255, 0, 255, 0, true},
        {"15-bit texels under the box's last column", 60, 150, 230, 230, k15, 0, 480, 0, 60, 150, 160, 0, true},
        {"4-bit texels 200..255 are columns 50..63, left of the box", 64, 0, 90, 20, k4, 0, 480, 200, 255, 0, 20, 0, false},
        {"4-bit column 50 in the box", 50, 0, 90, 20, k4, 0, 480, 200, 255, 0, 20, 0, true},
        {"4-bit box ending at column 49", 40, 0, 49, 20, k4, 0, 480, 200, 255, 0, 20, 0, false},
        {"rows 266..276 of the lower page below the box", 0, 277, 90, 300, k4 | kLower, 0, 480, 0, 255, 10, 20, 0, false},
        {"row 276 of the lower page in the box", 0, 276, 90, 300, k4 | kLower, 0, 480, 0, 255, 10, 20, 0, true},
        {"a range past 255 wraps: the whole page", 150, 150, 230, 230, k15, 0, 480, 240, 300, 150, 160, 0, true},
        {"a range below 0 wraps: the whole page", 150, 150, 230, 230, k15, 0, 480, -10, 60, 150, 160, 0, true},
        {"columns 0..60 left of the box", 150, 150, 230, 230, k15, 0, 480, 0, 60, 150, 160, 0, false},
        {"a window: the whole page", 150, 150, 230, 230, k15, 0, 480, 0, 60, 150, 160, 0x00001, true},
        {"the CLUT row under the box", 500, 295, 520, 305, k4, 504, 300, 0, 3, 0, 3, 0, true},
        {"the CLUT row beside the box", 500, 295, 520, 305, k4, 521, 300, 0, 3, 0, 3, 0, false},
    };
    std::vector<uint16_t> vram(1024 * 512, 0);
    for (const Case& c : cases) {
        sw_renderer_reset_for_test();
        sw_renderer_init(vram.data());
        sw_set_texture_window(c.window);
        EXPECT_EQ(sw_box_meets_texels(sw_target_vram(), c.x0, c.y0, c.x1, c.y1, c.texpage, c.clut_x, c.clut_y, c.u0,
                                      c.u1, c.v0, c.v1),
                  c.meets)
            << c.what;
    }
    sw_renderer_reset_for_test();
}

}  // namespace

}  // namespace software_fast_test
