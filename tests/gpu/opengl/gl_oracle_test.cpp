// The OpenGL back end against the software back end: one table of GP0 scenes drawn through both at
// scale 1. With CPU-authoritative dual mode the VRAM must be equal word for word; with it off the
// VRAM is read back from the GL surfaces, and the rows that GL rasterises exactly as the console
// (fills, copies, uploads, rectangles, pixel writes, flat triangles in every blend and mask mode,
// unmodulated sprites of every depth, window and blend mode) must match too. For the other rows
// (Gouraud shading, dithering, lines, modulation, textured triangles) the number of differing words
// is printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "gl_session.h"
#include "tests/gpu/gp0_scenes.h"
#include "tests/gpu/gp0_textured_stream.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/software/sw_backend.h"

namespace gl_oracle_test {

namespace {

using oracle::differing;
using oracle::neutral;
using oracle::Scene;
using oracle::scenes;

struct Outcome {
    std::vector<uint16_t> vram;
    std::vector<uint16_t> reads;
};

Outcome draw_software(const Scene& scene) {
    Outcome o;
    o.vram.assign(1024 * 512, 0);
    neutral(SW_BACKEND, o.vram.data());
    o.reads = scene.draw(SW_BACKEND);
    return o;
}

Outcome draw_opengl(const Scene& scene) {
    Outcome o;
    std::vector<uint16_t> cpu(1024 * 512, 0);
    neutral(GL_BACKEND, cpu.data());
    gl_renderer_restage_vram_after_savestate();
    o.reads = scene.draw(GL_BACKEND);
    o.vram.assign(1024 * 512, 0);
    GL_BACKEND.vram_transfer_out(0, 0, 1024, 512, o.vram.data());
    EXPECT_EQ(glf.GetError(), static_cast<GLenum>(GL_NO_ERROR)) << scene.name;
    return o;
}

// The number the GPU core knows the table by.
int backend_number(const GpuBackend& t) { return &t == &SW_BACKEND ? GR_BACKEND_SOFTWARE : GR_BACKEND_OPENGL; }

// A 60 x 60 sprite, or the triangle of its top-left half, from the 15-bit page at x 512.
void draw_textured_square(const GpuBackend& t, bool triangle) {
    if (triangle)
        t.draw_textured_triangle(0, 0, 0, 0, 60, 0, 60, 0, 0, 60, 0, 60, 0, 0, 0x108);
    else
        t.draw_textured_rect(0, 0, 60, 60, 0, 0, 0, 0, 0x108);
}

// Draws the scene with both renderers: each leaves want at (10, 10), and the two VRAMs agree.
void expect_both_draw(const Scene& scene, uint16_t want, bool triangle) {
    const Outcome sw = draw_software(scene), gl = draw_opengl(scene);
    EXPECT_EQ(sw.vram[10 * 1024 + 10], want) << triangle << std::hex << " " << sw.vram[10 * 1024 + 10];
    EXPECT_EQ(gl.vram[10 * 1024 + 10], want) << triangle << std::hex << " " << gl.vram[10 * 1024 + 10];
    EXPECT_EQ(differing(sw.vram, gl.vram), 0u) << triangle;
}

class GlOracle : public GlSessionTest {
protected:
    void SetUp() override { ASSERT_TRUE(start_renderer(1)) << session_->error(); }
    void TearDown() override { stop_renderer(); }
};

TEST_F(GlOracle, DualModeKeepsVramEqualToTheSoftwareBackEnd) {
    gl_renderer_set_cpu_auth_dual(1);
    for (const Scene& scene : scenes()) {
        const Outcome sw = draw_software(scene), gl = draw_opengl(scene);
        EXPECT_EQ(differing(sw.vram, gl.vram), 0u) << scene.name;
        EXPECT_EQ(sw.reads, gl.reads) << scene.name;
    }
}

TEST_F(GlOracle, GlSurfacesMatchTheSoftwareBackEndWhereRasterisationAgrees) {
    for (const Scene& scene : scenes()) {
        const Outcome sw = draw_software(scene), gl = draw_opengl(scene);
        const size_t diff = differing(sw.vram, gl.vram);
        if (scene.exact) {
            EXPECT_EQ(diff, 0u) << scene.name;
            EXPECT_EQ(sw.reads, gl.reads) << scene.name;
        } else {
            std::printf("gl oracle: %-40s %zu words differ\n", scene.name.c_str(), diff);
        }
    }
}

// A semi-transparent Gouraud triangle whose corners share one colour blends the console's 5-bit
// foreground: 0x3F is 7, over a background of 10 that gives 8, 17, 3 and 11 in modes 0 to 3 (the
// 8-bit 0x3F blended as it stands gave 9, 2 and 12 in modes 0, 2 and 3).
TEST_F(GlOracle, EqualCornerGouraudBlendsTheFiveBitColour) {
    struct Case {
        int mode;
        uint16_t want;
    };
    const Case cases[] = {{0, 8}, {1, 17}, {2, 3}, {3, 11}};
    for (const Case& c : cases) {
        const Scene scene{"equal-corner Gouraud", true, [&](const GpuBackend& t) {
                              t.fill_rect(0, 0, 64, 64, 10 | 10 << 5 | 10 << 10);
                              t.set_semi_transparency(1, c.mode);
                              t.draw_gouraud_triangle(0, 0, 0x3F3F3F, 60, 0, 0x3F3F3F, 0, 60, 0x3F3F3F);
                              return std::vector<uint16_t>{};
                          }};
        const Outcome sw = draw_software(scene), gl = draw_opengl(scene);
        const uint16_t want = uint16_t(c.want | c.want << 5 | c.want << 10);
        EXPECT_EQ(sw.vram[10 * 1024 + 10], want) << "mode " << c.mode;
        EXPECT_EQ(gl.vram[10 * 1024 + 10], want) << "mode " << c.mode;
        EXPECT_EQ(differing(sw.vram, gl.vram), 0u) << "mode " << c.mode;
    }
}

// Two quarter blends (B + F / 4) of white over 10 give 17 and then 24 on the console: each blend
// adds the truncated quarter, no fraction carried into the next.
TEST_F(GlOracle, QuarterBlendsCarryNoRemainder) {
    for (const bool gouraud : {false, true}) {
        const Scene scene{"two quarter blends", true, [&](const GpuBackend& t) {
                              t.fill_rect(0, 0, 64, 64, 10 | 10 << 5 | 10 << 10);
                              t.set_semi_transparency(1, 3);
                              for (int i = 0; i < 2; ++i) {
                                  if (gouraud)
                                      t.draw_gouraud_triangle(0, 0, 0xFFFFFF, 60, 0, 0xFFFFFF, 0, 60, 0xFFFFFF);
                                  else
                                      t.draw_flat_triangle(0, 0, 60, 0, 0, 60, 0x7FFF);
                              }
                              return std::vector<uint16_t>{};
                          }};
        const Outcome sw = draw_software(scene), gl = draw_opengl(scene);
        const uint16_t want = uint16_t(24 | 24 << 5 | 24 << 10);
        EXPECT_EQ(sw.vram[10 * 1024 + 10], want) << gouraud;
        EXPECT_EQ(gl.vram[10 * 1024 + 10], want) << gouraud << std::hex << " " << gl.vram[10 * 1024 + 10];
        EXPECT_EQ(differing(sw.vram, gl.vram), 0u) << gouraud;
    }
}

// The same two quarter blends of a white semi-transparent texel, as a sprite and as a triangle.
TEST_F(GlOracle, TexturedQuarterBlendsCarryNoRemainder) {
    for (const bool triangle : {false, true}) {
        const Scene scene{"two textured quarter blends", true, [&](const GpuBackend& t) {
                              const std::vector<uint16_t> white(64 * 64, 0xFFFF);
                              t.vram_transfer_in(512, 0, 64, 64, white.data());
                              t.fill_rect(0, 0, 64, 64, 10 | 10 << 5 | 10 << 10);
                              t.set_semi_transparency(1, 3);
                              t.set_color_modulation(128, 128, 128, 1);
                              for (int i = 0; i < 2; ++i) draw_textured_square(t, triangle);
                              return std::vector<uint16_t>{};
                          }};
        expect_both_draw(scene, uint16_t(24 | 24 << 5 | 24 << 10 | 0x8000), triangle);
    }
}

// A modulated texel keeps (texel x colour) >> 7 of each 5-bit channel, as a sprite and as a
// triangle: 5, 9 and 17 by 71, 100 and 200 give 2, 7 and 26 (the 8-bit target rounded 2.77 and
// 26.56 up to 3 and 27); 31 by 255 is limited to 31.
TEST_F(GlOracle, ModulatedTexelsTruncateToFiveBits) {
    struct Case {
        uint16_t texel;
        int r, g, b;
        uint16_t want;
    };
    const Case cases[] = {{5 | 9 << 5 | 17 << 10, 71, 100, 200, 2 | 7 << 5 | 26 << 10},
                          {31 | 1 << 5 | 30 << 10, 255, 127, 129, 31 | 0 << 5 | 30 << 10}};
    for (const Case& c : cases) {
        for (const bool triangle : {false, true}) {
            const Scene scene{"modulated texels", true, [&](const GpuBackend& t) {
                                  const std::vector<uint16_t> texels(64 * 64, c.texel);
                                  t.vram_transfer_in(512, 0, 64, 64, texels.data());
                                  t.set_color_modulation(c.r, c.g, c.b, 0);
                                  draw_textured_square(t, triangle);
                                  return std::vector<uint16_t>{};
                              }};
            expect_both_draw(scene, c.want, triangle);
        }
    }
}

// At scale 1 a textured triangle takes the texel the console's exact plane through its corners
// picks: every pixel both renderers draw holds the same texel (each texel of the page distinct).
TEST_F(GlOracle, TexturedTrianglesTakeTheConsolesTexels) {
    struct Case {
        int xs[3], ys[3], us[3], vs[3];
    };
    const Case cases[] = {{{3, 57, 11}, {2, 9, 50}, {0, 200, 17}, {0, 31, 190}},
                          {{60, 1, 30}, {5, 20, 61}, {255, 3, 90}, {7, 250, 128}},
                          {{0, 63, 0}, {0, 0, 63}, {13, 77, 13}, {100, 100, 37}}};
    for (const Case& c : cases) {
        const Scene scene{"exact texels", true, [&](const GpuBackend& t) {
                              std::vector<uint16_t> texels(256 * 256);
                              for (size_t i = 0; i < texels.size(); ++i)
                                  texels[i] = uint16_t(0x8000 | ((i * 0x9E37u) & 0x7FFF) | 1);
                              t.vram_transfer_in(512, 0, 256, 256, texels.data());
                              t.set_color_modulation(128, 128, 128, 1);
                              t.draw_textured_triangle(c.xs[0], c.ys[0], c.us[0], c.vs[0], c.xs[1], c.ys[1], c.us[1],
                                                       c.vs[1], c.xs[2], c.ys[2], c.us[2], c.vs[2], 0, 0, 0x108);
                              return std::vector<uint16_t>{};
                          }};
        const Outcome sw = draw_software(scene), gl = draw_opengl(scene);
        int both = 0, other = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const uint16_t a = sw.vram[size_t(y) * 1024 + x], b = gl.vram[size_t(y) * 1024 + x];
                if (a == 0 || b == 0) continue;
                ++both;
                other += a != b;
            }
        EXPECT_GT(both, 500) << c.xs[0];
        EXPECT_EQ(other, 0) << c.xs[0];
    }
}

// Textured quads and triangles written through the GPU core, each drawn alone: stretched and
// mirrored quads drawn as sprites, and triangles and turned quads whose coordinates fall along an
// axis, take the software back end's texels.
TEST_F(GlOracle, TexturedShapesMatchTheSoftwareBackEnd) {
    for (const oracle::TexturedShape& shape : oracle::textured_shapes()) {
        const Scene scene{shape.name, true, [&](const GpuBackend& t) {
                                  oracle::textured_words(t, backend_number(t), shape.words);
                                  return std::vector<uint16_t>{};
                              }};
        const Outcome sw = draw_software(scene), gl = draw_opengl(scene);
        EXPECT_EQ(differing(sw.vram, gl.vram), 0u) << shape.name;
    }
}

// Seeded random streams of textured triangles and quads written through the GPU core: every pixel
// as the software back end draws it.
TEST_F(GlOracle, RandomTexturedStreamsMatchTheSoftwareBackEnd) {
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        const Scene scene{"random textured stream", true, [&](const GpuBackend& t) {
                                  oracle::textured_stream(t, backend_number(t), seed, 1000);
                                  return std::vector<uint16_t>{};
                              }};
        const Outcome sw = draw_software(scene), gl = draw_opengl(scene);
        EXPECT_EQ(differing(sw.vram, gl.vram), 0u) << "seed " << seed;
    }
}

}  // namespace

}  // namespace gl_oracle_test
