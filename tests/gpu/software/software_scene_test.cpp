// Scenes drawn through the GPU front into the software back end: GP0 words in, VRAM pixels out, at
// internal scales 1 and 2; each scene is also written as PNG pictures under the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gpu/backend.h"
#include "gpu/gp0/gp0_intake.h"
#include "gpu/gpu_registers.h"
#include "gpu/software/sw_backend.h"
#include "gpu/vram.h"
#include "runtime/crc32.h"
#include "software_scene_png.h"

namespace software_scene_test {

namespace {

uint32_t xy(int x, int y) { return (static_cast<uint32_t>(y) & 0x7FF) << 16 | (static_cast<uint32_t>(x) & 0x7FF); }
uint32_t uv(int u, int v) { return static_cast<uint32_t>(v) << 8 | static_cast<uint32_t>(u); }
uint32_t clut(int x, int y) { return static_cast<uint32_t>(y << 6 | x / 16) << 16; }
uint32_t page(int page_x, int depth, int semi = 0) {
    return static_cast<uint32_t>(page_x | semi << 5 | depth << 7) << 16;
}
uint16_t rgb15(int r, int g, int b) { return static_cast<uint16_t>(r | (g << 5) | (b << 10)); }
// A 24-bit command colour from 5-bit channels.
uint32_t bgr(int r, int g, int b) { return static_cast<uint32_t>(b << 19 | g << 11 | r << 3); }

constexpr int kClutY = 480;  // CLUTs live on rows 480 and 481

class Scene : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        gr_set_backend(GR_BACKEND_SOFTWARE);
        gpu_reset_state(1);
        gr_set_scale(GetParam());
        gp0({0xE1000000, 0xE2000000, 0xE3000000, 0xE4000000 | (511u << 10) | 1023, 0xE5000000, 0xE6000000});
    }

    void TearDown() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');  // "Scene/1" names the scale
        save(scene_png_folder() + "/" + name);
        gr_set_scale(1);
    }

    static uint16_t* vram() { return gpu_get_vram_ptr(); }
    static uint16_t px(int x, int y) { return vram()[y * 1024 + x]; }
    static void gp0(std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) gpu_write_gp0(w);
    }
    // CPU-to-VRAM upload through GP0(A0h); pixels row-major, an even count.
    static void upload(int x, int y, int w, int h, const std::vector<uint16_t>& pixels) {
        gp0({0xA0000000, xy(x, y), static_cast<uint32_t>(h) << 16 | static_cast<uint32_t>(w)});
        for (size_t i = 0; i < pixels.size(); i += 2)
            gpu_write_gp0(pixels[i] | static_cast<uint32_t>(i + 1 < pixels.size() ? pixels[i + 1] : 0) << 16);
    }
    static void fill(int x, int y, int w, int h, uint32_t color) {
        gp0({0x02000000 | color, xy(x, y), static_cast<uint32_t>(h) << 16 | static_cast<uint32_t>(w)});
    }

    static uint32_t vram_crc() { return crc32_compute(vram(), GPU_VRAM_BYTES); }
    // CRC-32 of the whole VRAM scanned out at the internal scale.
    static uint32_t hires_crc() {
        const int k = gr_scale();
        std::vector<uint32_t> out(static_cast<size_t>(1024) * k * 512 * k);
        gr_render_display_hires(out.data(), 1024 * k * 4, 0, 0, 1024, 512);
        return crc32_compute(out.data(), out.size() * 4);
    }

    // The whole VRAM and the 320 x 240 display area at its origin, at the internal scale.
    static void save(const std::string& base) {
        std::vector<uint32_t> all(1024 * 512);
        gr_render_display(all.data(), 1024 * 4, 0, 0, 1024, 512);
        scene_png_write(base + "_vram.png", all.data(), 1024, 512);
        const int k = gr_scale();
        std::vector<uint32_t> shown(static_cast<size_t>(320) * k * 240 * k);
        gr_render_display_hires(shown.data(), 320 * k * 4, 0, 0, 320, 240);
        scene_png_write(base + "_display.png", shown.data(), 320 * k, 240 * k);
    }

    // Expects a table of (x, y, pixel).
    struct Pixel {
        int x, y;
        int value;
    };
    static void expect_pixels(std::initializer_list<Pixel> table) {
        for (const Pixel& p : table) EXPECT_EQ(px(p.x, p.y), p.value) << "pixel " << p.x << "," << p.y;
    }
};

TEST_P(Scene, FlatTriangleAndQuad) {
    gp0({0x200000FF, xy(10, 10), xy(110, 10), xy(10, 110)});
    gp0({0x2800FF00, xy(200, 10), xy(300, 10), xy(200, 110), xy(300, 110)});
    expect_pixels({{10, 10, 0x001F}, {109, 10, 0x001F}, {110, 10, 0}, {10, 109, 0x001F}, {10, 110, 0},
                   {60, 59, 0x001F}, {61, 59, 0}, {200, 10, 0x03E0}, {299, 109, 0x03E0}, {300, 10, 0},
                   {200, 110, 0}});
    int quad = 0;
    for (int y = 0; y < 120; y++)
        for (int x = 190; x < 310; x++) quad += px(x, y) != 0;
    EXPECT_EQ(quad, 100 * 100);
}

TEST_P(Scene, GouraudTriangleAndQuad) {
    gp0({0x300000F8, xy(10, 10), 0x0000F800, xy(110, 10), 0x00F80000, xy(10, 110)});
    gp0({0x38000000 | bgr(31, 31, 31), xy(200, 10), bgr(0, 0, 0), xy(264, 10), bgr(0, 0, 0), xy(200, 74),
         bgr(31, 31, 31), xy(264, 74)});
    // 8-bit channels: at (60, 10) red is 248 - 124 = 124 and green 124, both 15 after truncation.
    expect_pixels({{10, 10, rgb15(31, 0, 0)}, {60, 10, rgb15(15, 15, 0)}, {109, 10, rgb15(0, 30, 0)},
                   {200, 10, rgb15(31, 31, 31)}, {232, 10, rgb15(15, 15, 15)}});
}

TEST_P(Scene, DitheringIsNotApplied) {
    gp0({0xE1000200, 0x300000F8, xy(10, 10), 0x0000F800, xy(110, 10), 0x00F80000, xy(10, 110)});
    const uint32_t dithered = vram_crc();
    std::fill(vram(), vram() + 1024 * 512, 0);
    gp0({0xE1000000, 0x300000F8, xy(10, 10), 0x0000F800, xy(110, 10), 0x00F80000, xy(10, 110)});
    EXPECT_EQ(vram_crc(), dithered);
}

// Textures: a 4-bit one at page 10 (column 640), an 8-bit one at page 11, a 15-bit one at page 12.
class TexturedScene : public Scene {
protected:
    void SetUp() override {
        Scene::SetUp();
        std::vector<uint16_t> t4(4 * 16);  // 16 x 16 texels, index (u + v) & 15
        for (int v = 0; v < 16; v++)
            for (int c = 0; c < 4; c++) {
                uint16_t w = 0;
                for (int n = 0; n < 4; n++) w |= static_cast<uint16_t>(((4 * c + n + v) & 15) << (4 * n));
                t4[v * 4 + c] = w;
            }
        upload(640, 0, 4, 16, t4);
        std::vector<uint16_t> clut4(16);
        for (int i = 0; i < 16; i++) clut4[i] = clut4_entry(i);
        upload(0, kClutY, 16, 1, clut4);
        std::vector<uint16_t> t8(8 * 16);  // 16 x 16 texels, index u * 16 + v
        for (int v = 0; v < 16; v++)
            for (int c = 0; c < 8; c++)
                t8[v * 8 + c] = static_cast<uint16_t>(((2 * c) * 16 + v) | ((2 * c + 1) * 16 + v) << 8);
        upload(704, 0, 8, 16, t8);
        std::vector<uint16_t> clut8(256);
        for (int i = 0; i < 256; i++) clut8[i] = static_cast<uint16_t>(rgb15(i >> 4, i & 15, 31) | (i & 1 ? 0x8000 : 0));
        upload(0, kClutY + 1, 256, 1, clut8);
        std::vector<uint16_t> t15(32 * 32);
        for (int v = 0; v < 32; v++)
            for (int u = 0; u < 32; u++) t15[v * 32 + u] = texel15(u, v);
        upload(768, 0, 32, 32, t15);
    }
    // Index 0 is transparent; odd entries carry the semi-transparency bit.
    static uint16_t clut4_entry(int i) {
        return i == 0 ? 0 : static_cast<uint16_t>(rgb15(2 * i, 31 - 2 * i, i) | (i & 1 ? 0x8000 : 0));
    }
    static uint16_t texel15(int u, int v) { return rgb15(u, v, 31 - u); }
};

TEST_P(TexturedScene, FourBitSpriteWithClut) {
    gp0({0xE1000000 | 10, 0x7C808080, xy(20, 150), clut(0, kClutY) | uv(0, 0)});
    for (int v = 0; v < 16; v++)
        for (int u = 0; u < 16; u++) {
            const int i = (u + v) & 15;
            // Modulation 128 leaves texels alone; index 0 leaves the background.
            ASSERT_EQ(px(20 + u, 150 + v), clut4_entry(i)) << u << "," << v;
        }
}

TEST_P(TexturedScene, EightAndFifteenBitTriangles) {
    gp0({0x24808080, xy(20, 20), clut(0, kClutY + 1) | uv(0, 0), xy(36, 20), page(11, 1) | uv(16, 0), xy(20, 36),
         uv(0, 16)});
    gp0({0x2C808080, xy(60, 20), uv(0, 0), xy(92, 20), page(12, 2) | uv(32, 0), xy(60, 52), uv(0, 32), xy(92, 52),
         uv(32, 32)});
    const uint16_t e = rgb15(3, 5, 31) | 0x8000;  // 8-bit index 3 * 16 + 5
    expect_pixels({{23, 25, e}, {20, 20, rgb15(0, 0, 31)}, {35, 20, rgb15(15, 0, 31)}, {36, 20, 0},
                   {60, 20, texel15(0, 0)}, {91, 51, texel15(31, 31)}, {75, 40, texel15(15, 20)}});
}

TEST_P(TexturedScene, TextureWindowRepeatsTheSprite) {
    gp0({0xE1000000 | 12 | 2 << 7, 0xE2000000 | 0x1E, 0x64808080, xy(20, 200), uv(0, 0), (8u << 16) | 40});
    expect_pixels({{20, 200, texel15(0, 0)}, {35, 200, texel15(15, 0)}, {36, 200, texel15(0, 0)},
                   {59, 207, texel15(7, 7)}});
}

TEST_P(TexturedScene, ModulationAndRawTexture) {
    gp0({0xE1000000 | 12 | 2 << 7, 0x74404040, xy(100, 200), uv(8, 0)});  // modulated by 8/16
    gp0({0x75404040, xy(110, 200), uv(8, 0)});                     // raw
    expect_pixels({{100, 200, rgb15(4, 0, 11)}, {107, 207, rgb15(7, 3, 8)}, {110, 200, texel15(8, 0)},
                   {117, 207, texel15(15, 7)}});
}

TEST_P(TexturedScene, ShadedTexturedQuad) {
    gp0({0x3C808080, xy(150, 150), clut(0, kClutY) | uv(0, 0), 0x00808080, xy(166, 150), page(10, 0) | uv(16, 0),
         0x00404040, xy(150, 166), uv(0, 16), 0x00404040, xy(166, 166), uv(16, 16)});
    // Row 150 has modulation 16 everywhere: the CLUT colours themselves.
    expect_pixels({{151, 150, clut4_entry(1)}, {165, 150, clut4_entry(15)}, {150, 150, 0}});
    EXPECT_EQ(px(165, 165) & 0x7FFF, 0x7FFF & rgb15((2 * 14 * 8) >> 4, ((31 - 28) * 8) >> 4, (14 * 8) >> 4));
}

TEST_P(Scene, SemiTransparencyModes) {
    fill(0, 300, 320, 40, bgr(16, 16, 16));
    for (int mode = 0; mode < 4; mode++)
        gp0({0xE1000000 | static_cast<uint32_t>(mode) << 5, 0x62000000 | bgr(8, 4, 20), xy(10 + 40 * mode, 300),
             (32u << 16) | 32});
    expect_pixels({{10, 300, rgb15(12, 10, 18)},
                   {50, 300, rgb15(24, 20, 31)},
                   {90, 300, rgb15(8, 12, 0)},
                   {130, 300, rgb15(18, 17, 21)},
                   {42, 300, rgb15(16, 16, 16)}});
}

TEST_P(TexturedScene, SemiTransparentTexelsBlendOnlyWithTheirBitSet) {
    fill(0, 300, 64, 16, bgr(10, 10, 10));
    gp0({0xE1000000 | 10 | (1 << 5), 0x7E808080, xy(0, 300), clut(0, kClutY) | uv(0, 0)});
    // Mode 1 adds: odd CLUT entries carry bit 15 and blend, even ones replace.
    expect_pixels({{1, 300, 0x8000 | rgb15(12, 31, 11)}, {2, 300, clut4_entry(2)}, {0, 300, rgb15(10, 10, 10)}});
}

TEST_P(Scene, MaskSetAndCheck) {
    gp0({0xE6000001, 0x60000000 | bgr(31, 0, 0), xy(0, 0), (10u << 16) | 10});
    gp0({0xE6000002, 0x60000000 | bgr(0, 31, 0), xy(5, 5), (10u << 16) | 10});
    gp0({0xE6000000});
    expect_pixels({{0, 0, 0x8000 | rgb15(31, 0, 0)}, {9, 9, 0x8000 | rgb15(31, 0, 0)}, {10, 10, rgb15(0, 31, 0)},
                   {14, 5, rgb15(0, 31, 0)}});
}

TEST_P(Scene, LinesAndPolylines) {
    gp0({0x40FFFFFF, xy(0, 400), xy(3, 401)});
    gp0({0x4800FF00, xy(10, 400), xy(20, 400), xy(20, 410), 0x55555555});
    gp0({0x500000F8, xy(30, 400), 0x0000F800, xy(61, 400)});
    gp0({0x580000F8, xy(70, 400), 0x00F80000, xy(70, 420), 0x0000F800, xy(90, 420), 0x50005000});
    expect_pixels({{0, 400, 0x7FFF}, {1, 400, 0x7FFF}, {2, 401, 0x7FFF}, {3, 401, 0x7FFF}, {2, 400, 0},
                   {10, 400, 0x03E0}, {20, 405, 0x03E0}, {20, 410, 0x03E0}, {30, 400, rgb15(31, 0, 0)},
                   {46, 400, rgb15(15, 16, 0)}, {61, 400, rgb15(0, 31, 0)}, {70, 410, rgb15(16, 0, 15)},
                   {90, 420, rgb15(0, 31, 0)}});
}

TEST_P(Scene, RectanglesOfEverySizeAndClipped) {
    gp0({0x680000F8, xy(1, 1)});
    gp0({0x7000F800, xy(10, 1)});
    gp0({0x78F80000, xy(20, 1)});
    gp0({0x60FFFFFF, xy(40, 1), (3u << 16) | 5});
    gp0({0xE3000000 | (100u << 10) | 100, 0xE4000000 | (140u << 10) | 140});
    gp0({0x78FFFFFF, xy(92, 92), 0x78FFFFFF, xy(132, 132)});
    gp0({0xE3000000, 0xE4000000 | (511u << 10) | 1023, 0xE5000000 | (0x7F8u << 11) | 0x7F8});  // offset -8, -8
    gp0({0x78FFFFFF, xy(200, 200)});
    int counts[4] = {};
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 50; x++) counts[x < 10 ? 0 : x < 20 ? 1 : x < 40 ? 2 : 3] += px(x, y) != 0;
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 64);
    EXPECT_EQ(counts[2], 256);
    EXPECT_EQ(counts[3], 15);
    expect_pixels({{100, 100, 0x7FFF}, {107, 107, 0x7FFF}, {99, 99, 0}, {140, 140, 0x7FFF}, {141, 141, 0},
                   {192, 192, 0x7FFF}, {207, 207, 0x7FFF}, {208, 208, 0}});
}

TEST_P(Scene, FillsWrapAndCopiesSmearDownwards) {
    fill(1008, 0, 32, 2, bgr(31, 31, 0));
    for (int x = 0; x < 10; x++) gp0({0x68000000 | bgr(x + 1, 0, 0), xy(x, 100)});
    gp0({0x80000000, xy(0, 100), xy(0, 101), (10u << 16) | 10});
    gp0({0x80000000, xy(0, 100), xy(2, 100), (1u << 16) | 8});
    expect_pixels({{1008, 0, rgb15(31, 31, 0)}, {1023, 1, rgb15(31, 31, 0)}, {15, 1, rgb15(31, 31, 0)},
                   {16, 0, 0}, {5, 110, rgb15(6, 0, 0)}, {9, 110, rgb15(10, 0, 0)}, {10, 110, 0},
                   {2, 100, rgb15(1, 0, 0)}, {9, 100, rgb15(8, 0, 0)}});
}

TEST_P(Scene, InterlacedFieldLeavesOddRowsUndrawn) {
    gpu_write_gp1(0x08000024);            // 480 lines, interlaced
    gpu_write_gp1(0x05000000 | 1u << 10);  // display starts at row 1: rows of parity 1 are skipped
    ASSERT_EQ(gpu_raster_skipped_row(), 1);
    gp0({0x60FFFFFF, xy(0, 0), (4u << 16) | 4});
    fill(16, 0, 16, 4, 0xFFFFFF);
    expect_pixels({{0, 0, 0x7FFF}, {0, 1, 0}, {0, 2, 0x7FFF}, {16, 0, 0x7FFF}, {16, 1, 0}});
}

// A mixed scene whose whole VRAM is kept as CRC-32 goldens (VRAM and the internal-scale scan-out).
TEST_P(TexturedScene, MixedSceneGoldens) {
    gp0({0x300000F8, xy(0, 0), 0x0000F800, xy(319, 20), 0x00F80000, xy(40, 239)});
    gp0({0xE1000000 | 12 | (1 << 5), 0x2E808080, xy(100, 40), uv(0, 0), xy(300, 60), page(12, 2, 0) | uv(31, 0),
         xy(120, 200), uv(0, 31), xy(280, 220), uv(31, 31)});
    gp0({0x3C808080, xy(10, 120), clut(0, kClutY) | uv(0, 0), 0x00FF8000, xy(90, 110), page(10, 0) | uv(16, 0),
         0x000040FF, xy(20, 200), uv(0, 16), 0x00808080, xy(100, 190), uv(16, 16)});
    gp0({0x7E808080, xy(200, 150), clut(0, kClutY) | uv(0, 0)});
    gp0({0x4AFFFFFF, xy(0, 239), xy(319, 0), 0x55555555});
    gp0({0x02204060, xy(320, 0), (240u << 16) | 64});
    gp0({0x80000000, xy(0, 0), xy(400, 100), (100u << 16) | 100});
    // VRAM does not depend on the internal scale; the scaled copy does.
    EXPECT_EQ(vram_crc(), 0xBE65BFCBu);
    EXPECT_EQ(hires_crc(), GetParam() == 1 ? 0xA10B12B3u : 0xF838D2D1u);
}

// Filtered textures: the bilinear arithmetic at both scales, kept as goldens.
TEST_P(TexturedScene, FilteredSceneGoldens) {
    gr_set_texture_filter(1);
    gp0({0x2C808080, xy(10, 10), uv(0, 0), xy(150, 20), page(12, 2) | uv(31, 0), xy(20, 150), uv(0, 31),
         xy(170, 170), uv(31, 31)});
    gp0({0x34FF8040, xy(180, 10), clut(0, kClutY + 1) | uv(0, 0), 0x004080FF, xy(300, 30), page(11, 1) | uv(15, 0),
         0x00808080, xy(200, 140), uv(0, 15)});
    gp0({0xE1000000 | 10, 0x7C808080, xy(250, 180), clut(0, kClutY) | uv(0, 0)});
    gp0({0xE2000000 | 0x1C | (1u << 10), 0xE1000000 | 12 | 2 << 7, 0x64808080, xy(20, 180), uv(3, 0), (40u << 16) | 64});
    EXPECT_EQ(vram_crc(), 0xA502BD35u);
    EXPECT_EQ(hires_crc(), GetParam() == 1 ? 0xC6CD5938u : 0x502FD6B6u);
}

// Semi-transparent lines and rectangles with mask bits and copies, kept as goldens.
TEST_P(Scene, LinesRectsAndBlendGoldens) {
    fill(0, 0, 320, 240, bgr(4, 8, 12));
    for (int i = 0; i < 16; i++) {
        gp0({0xE1000000 | static_cast<uint32_t>(i & 3) << 5, 0xE6000000 | static_cast<uint32_t>(i & 2 ? 1 : 0)});
        gp0({0x52000000 | bgr(31 - i, i * 2, 16), xy(i * 20, 0), bgr(i, 31, 31 - i * 2), xy(319 - i * 7, 239)});
        gp0({0x62000000 | bgr(i * 2, 31 - i, i), xy(i * 19, 30 + i * 11), static_cast<uint32_t>(9 + i) << 16 | (17 + i)});
    }
    gp0({0xE6000002, 0x80000000, xy(0, 0), xy(37, 45), (100u << 16) | 120});
    gp0({0xE6000000, 0x5A0000F8, xy(5, 230), 0x0000F800, xy(160, 120), 0x00F80000, xy(315, 230), 0x55555555});
    EXPECT_EQ(vram_crc(), 0xA68E1F0Eu);
    EXPECT_EQ(hires_crc(), GetParam() == 1 ? 0xE9E7B405u : 0xCC7F75F0u);
}

INSTANTIATE_TEST_SUITE_P(Scales, Scene, ::testing::Values(1, 2));
INSTANTIATE_TEST_SUITE_P(Scales, TexturedScene, ::testing::Values(1, 2));

}  // namespace

}  // namespace software_scene_test
