// The GP0 scene table shared by the back-end oracles.
#include "gp0_scenes.h"

#include <algorithm>

namespace oracle {

namespace {

uint16_t rgb(int r, int g, int b) { return uint16_t(r | g << 5 | b << 10); }

// A 64 x 64 pattern at (x, y): colour ramps, with bit 15 set on alternate 8 x 8 blocks.
void pattern(const GpuBackend& t, int x, int y) {
    std::vector<uint16_t> px(64 * 64);
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 64; ++i)
            px[size_t(j) * 64 + i] = uint16_t(rgb(i / 2, j / 2, (i + j) / 4) | ((((i / 8) + (j / 8)) & 1) ? 0x8000 : 0));
    t.vram_transfer_in(x, y, 64, 64, px.data());
}

void background(const GpuBackend& t) {
    t.fill_rect(0, 0, 320, 240, rgb(4, 8, 12));
    pattern(t, 0, 0);
    pattern(t, 64, 0);
    pattern(t, 0, 64);
    pattern(t, 64, 64);
}

Draw plain(std::function<void(const GpuBackend&)> f) {
    return [f](const GpuBackend& t) {
        f(t);
        return std::vector<uint16_t>{};
    };
}

}  // namespace

std::vector<Scene> scenes() {
    std::vector<Scene> s = {
        {"fill", true, plain([](const GpuBackend& t) {
             t.fill_rect(10, 10, 100, 50, rgb(31, 0, 0));
             t.fill_rect(200, 100, 33, 17, rgb(1, 17, 30));
         })},
        {"fill wrapping at both edges", true, plain([](const GpuBackend& t) { t.fill_rect(1000, 500, 48, 30, rgb(9, 9, 31)); })},
        {"fill over mask bits with check mask", true, plain([](const GpuBackend& t) {
             background(t);
             t.set_mask_bits(1, 1);
             t.fill_rect(8, 8, 100, 100, rgb(20, 2, 2));
         })},
        {"upload", true, plain([](const GpuBackend& t) { pattern(t, 100, 100); })},
        {"upload wrapping", true, plain([](const GpuBackend& t) { pattern(t, 1000, 500); })},
        {"pixel writes", true, plain([](const GpuBackend& t) {
             t.vram_write(5, 5, rgb(31, 31, 31));
             t.vram_write(1023, 511, 0x8000 | rgb(3, 2, 1));
             t.vram_write(1030, 515, rgb(7, 7, 7));
         })},
        {"copy", true, plain([](const GpuBackend& t) {
             background(t);
             t.copy_rect(0, 0, 300, 200, 64, 64);
         })},
        {"copy overlapping within rows", true, plain([](const GpuBackend& t) {
             background(t);
             t.copy_rect(10, 10, 20, 10, 64, 32);
         })},
        {"copy wrapping source", true, plain([](const GpuBackend& t) {
             pattern(t, 980, 0);
             t.copy_rect(1000, 0, 100, 300, 48, 20);
         })},
        {"copy wrapping destination", true, plain([](const GpuBackend& t) {
             background(t);
             t.copy_rect(0, 0, 1000, 500, 48, 30);
         })},
        {"copy with set and check mask", true, plain([](const GpuBackend& t) {
             background(t);
             t.copy_rect(64, 64, 0, 0, 64, 64);
             t.set_mask_bits(1, 1);
             t.copy_rect(0, 0, 32, 16, 64, 64);
         })},
        {"small flat rectangle", true, plain([](const GpuBackend& t) { t.draw_flat_rect(50, 50, 16, 16, rgb(0, 31, 0)); })},
        {"large flat rectangle clipped by the drawing area", true, plain([](const GpuBackend& t) {
             t.set_draw_area(120, 110, 150, 140);
             t.draw_flat_rect(100, 100, 64, 40, rgb(31, 31, 0));
         })},
        {"pixel and block read-backs after drawing", true, [](const GpuBackend& t) {
             background(t);
             t.draw_flat_rect(20, 20, 40, 40, rgb(31, 0, 31));
             std::vector<uint16_t> reads = {t.vram_read(25, 25), t.vram_read(2000, 5), t.vram_read(70, 70)};
             std::vector<uint16_t> block(16 * 16);
             t.vram_transfer_out(50, 50, 16, 16, block.data());
             reads.insert(reads.end(), block.begin(), block.end());
             return reads;
         }},
        {"flat triangle", true, plain([](const GpuBackend& t) { t.draw_flat_triangle(10, 10, 200, 40, 60, 180, rgb(31, 16, 0)); })},
        {"gouraud triangle", true, plain([](const GpuBackend& t) {
             t.draw_gouraud_triangle(20, 20, 0x0000FF, 250, 60, 0x00FF00, 90, 200, 0xFF0000);
         })},
        // Large triangles crossing the drawing area, shaded by the console's edge and span walk.
        {"gouraud triangles crossing the drawing area", true, plain([](const GpuBackend& t) {
             t.set_draw_area(0, 0, 127, 127);
             t.draw_gouraud_triangle(-14, 125, 0xE2465C, 76, 132, 0x15B84D, 439, 9, 0x55A350);
             t.draw_gouraud_triangle(-5, 121, 0xCC8746, 151, 24, 0xDB6FBB, 65, 51, 0x75D83A);
             t.draw_gouraud_triangle(3, -5, 0x4DBADB, -2, 77, 0xE38379, 92, 124, 0xE627AF);
         })},
        // Triangles with corners far past VRAM's edges: a device that clips them at the surface's
        // border rounds the corners it makes, and edges of slopes like 3 / 4 lose or gain a pixel.
        {"triangles reaching past the edges of VRAM", true, plain([](const GpuBackend& t) {
             for (int i = 0; i < 24; ++i) {
                 const int x = 37 * i % 500, y = 23 * i % 300;
                 t.draw_flat_triangle(x - 380 - i, y - 180, x + 520, y - 150 + 3 * i, x + 60, y + 300 - i,
                                      rgb(i, 31 - i, i / 2));
                 t.draw_gouraud_triangle(1023 - x, y, 0x0000FF, 1400 - x, y - 200 - i, 0x00FF00, 700 + i, y + 250,
                                         0xFF0000);
             }
         })},
        // A half blend over a saturated add: white added to the background leaves 31 in each
        // channel, and half of 31 over 0 is 15 (an 8-bit 255 halved and rounded gave 16).
        {"half blend after a saturated add", true, plain([](const GpuBackend& t) {
             background(t);
             t.set_semi_transparency(1, 1);
             t.draw_flat_triangle(4, 4, 120, 20, 30, 125, rgb(31, 31, 31));
             t.set_semi_transparency(1, 0);
             t.draw_flat_triangle(0, 0, 128, 0, 0, 128, rgb(0, 1, 2));
             t.draw_gouraud_triangle(0, 0, 0x101010, 128, 0, 0x202020, 0, 128, 0x303030);
         })},
        {"gouraud triangle with dither", false, plain([](const GpuBackend& t) {
             if (t.set_dither) t.set_dither(1);
             t.draw_gouraud_triangle(20, 20, 0x0000FF, 250, 60, 0x00FF00, 90, 200, 0xFF0000);
         })},
        {"lines", true, plain([](const GpuBackend& t) {
             t.draw_line(10, 10, 200, 10, rgb(31, 31, 31));
             t.draw_line(10, 20, 10, 200, rgb(31, 0, 0));
             t.draw_line(20, 20, 220, 120, rgb(0, 31, 0));
             t.draw_line(220, 30, 30, 200, rgb(0, 0, 31));
         })},
        {"shaded lines", true, plain([](const GpuBackend& t) {
             t.draw_shaded_line(10, 10, rgb(31, 0, 0), 300, 90, rgb(0, 0, 31));
             t.draw_shaded_line(40, 200, rgb(0, 31, 0), 60, 20, rgb(31, 31, 31));
         })},
        // A semi-transparent polyline over the pattern: each point blends once, the shared ends twice;
        // single points, and every octant's slope.
        {"semi-transparent polyline", true, plain([](const GpuBackend& t) {
             background(t);
             t.set_semi_transparency(1, 1);
             const int xs[] = {5, 120, 118, 40, 41, 41, 100, 3};
             const int ys[] = {5, 9, 110, 100, 30, 30, 70, 126};
             for (int i = 0; i + 1 < 8; ++i)
                 t.draw_shaded_line(xs[i], ys[i], rgb(i * 4, 31 - i * 4, 9), xs[i + 1], ys[i + 1], rgb(3, i, 31 - i));
         })},
    };
    for (int mode = 0; mode < 4; ++mode)
        for (int set = 0; set < 2; ++set)
            for (int check = 0; check < 2; ++check) {
                const std::string suffix =
                    " blend " + std::to_string(mode) + " set " + std::to_string(set) + " check " + std::to_string(check);
                s.push_back({"semi rectangle" + suffix, true, plain([=](const GpuBackend& t) {
                                 background(t);
                                 t.set_semi_transparency(1, mode);
                                 t.set_mask_bits(set, check);
                                 t.draw_flat_rect(16, 16, 96, 80, rgb(20, 10, 31));
                             })});
                s.push_back({"semi triangle" + suffix, true, plain([=](const GpuBackend& t) {
                                 background(t);
                                 t.set_semi_transparency(1, mode);
                                 t.set_mask_bits(set, check);
                                 t.draw_flat_triangle(4, 4, 120, 20, 30, 125, rgb(20, 10, 31));
                             })});
            }
    // Textured rows: the pattern at x 192 read as a 4-bit, 8-bit and 15-bit page; CLUTs on row 480.
    const auto textures = [](const GpuBackend& t) {
        background(t);
        pattern(t, 192, 0);
        pattern(t, 256, 0);
        std::vector<uint16_t> clut(256);
        for (int i = 1; i < 256; ++i)
            clut[size_t(i)] = uint16_t(rgb(i & 31, (i * 3) & 31, (i >> 3) & 31) | (i & 4 ? 0x8000 : 0));
        t.vram_transfer_in(0, 480, 256, 1, clut.data());
    };
    const uint16_t page4 = 0x0003, page8 = 0x0083, page15 = 0x0103;
    const std::vector<Scene> textured = {
        {"textured 4-bit sprite", true, plain([=](const GpuBackend& t) {
             textures(t);
             t.draw_textured_rect(300, 20, 64, 48, 0, 0, 0, 480, page4);
         })},
        {"textured 8-bit sprite", true, plain([=](const GpuBackend& t) {
             textures(t);
             t.draw_textured_rect(300, 20, 64, 48, 8, 4, 0, 480, page8);
         })},
        {"textured 15-bit sprite modulated", true, plain([=](const GpuBackend& t) {
             textures(t);
             t.set_color_modulation(200, 64, 128, 0);
             t.draw_textured_rect(300, 20, 64, 48, 0, 0, 0, 0, page15);
         })},
        {"textured sprite in a texture window", true, plain([=](const GpuBackend& t) {
             textures(t);
             t.set_texture_window(0x3 | 0x3 << 5 | 0x1 << 10 | 0x2 << 15);
             t.draw_textured_rect(300, 20, 64, 48, 0, 0, 0, 480, page8);
         })},
        {"textured sprite on the page at x 960", true, plain([=](const GpuBackend& t) {
             textures(t);
             pattern(t, 960, 0);
             t.draw_textured_rect(300, 20, 64, 48, 200, 0, 0, 0, 0x010F);
         })},
        {"textured sprite flipped", true, plain([=](const GpuBackend& t) {
             textures(t);
             t.draw_textured_rect_scaled(300, 20, 40, 30, 40, 30, 0, 0, 0, 0, page15);
         })},
        {"textured sprite scaled", true, plain([=](const GpuBackend& t) {
             textures(t);
             t.draw_textured_rect_scaled(300, 20, 96, 72, 0, 0, 48, 36, 0, 480, page4);
         })},
        {"textured triangle 4-bit", true, plain([=](const GpuBackend& t) {
             textures(t);
             t.draw_textured_triangle(300, 20, 0, 0, 420, 40, 63, 8, 320, 150, 10, 60, 0, 480, page4);
         })},
        {"textured triangle 8-bit shaded", true, plain([=](const GpuBackend& t) {
             textures(t);
             t.draw_shaded_textured_triangle(300, 20, 0, 0, 0x4080FF, 420, 40, 63, 8, 0x808080, 320, 150, 10, 60,
                                             0xFF2020, 0, 480, page8, 0);
         })},
        {"textured triangle 15-bit with dither", false, plain([=](const GpuBackend& t) {
             textures(t);
             if (t.set_dither) t.set_dither(1);
             t.draw_shaded_textured_triangle(300, 20, 0, 0, 0x4080FF, 420, 40, 63, 8, 0x808080, 320, 150, 10, 60,
                                             0xFF2020, 0, 0, page15, 0);
         })},
    };
    s.insert(s.end(), textured.begin(), textured.end());
    for (int mode = 0; mode < 4; ++mode)
        for (int set = 0; set < 2; ++set)
            for (int check = 0; check < 2; ++check) {
                const std::string suffix =
                    " blend " + std::to_string(mode) + " set " + std::to_string(set) + " check " + std::to_string(check);
                s.push_back({"semi textured sprite" + suffix, true, plain([=](const GpuBackend& t) {
                                 textures(t);
                                 t.set_semi_transparency(1, mode);
                                 t.set_mask_bits(set, check);
                                 t.draw_textured_rect(16, 16, 96, 80, 0, 0, 0, 0, page15);
                             })});
                s.push_back({"semi textured triangle" + suffix, true, plain([=](const GpuBackend& t) {
                                 textures(t);
                                 t.set_semi_transparency(1, mode);
                                 t.set_mask_bits(set, check);
                                 t.draw_textured_triangle(4, 4, 0, 0, 120, 20, 63, 0, 30, 125, 0, 63, 0, 480, page8);
                             })});
            }
    // Overlapping textured triangles in the modes drawn in two passes: each pixel keeps the last
    // triangle's texel (or the first one's where its STP texel set a mask bit that is checked).
    for (int mode = -1; mode < 4; ++mode) {
        s.push_back({"overlapping textured triangles blend " + std::to_string(mode) + " check mask", true,
                     plain([=](const GpuBackend& t) {
                         textures(t);
                         t.set_semi_transparency(mode >= 0, mode < 0 ? 0 : mode);
                         t.set_mask_bits(0, 1);
                         t.draw_textured_triangle(4, 4, 0, 0, 120, 20, 63, 0, 30, 125, 0, 63, 0, 480, page15);
                         t.draw_textured_triangle(10, 30, 63, 63, 110, 10, 0, 40, 50, 120, 20, 0, 0, 480, page8);
                     })});
    }
    s.push_back({"overlapping textured triangles blend 2", true, plain([=](const GpuBackend& t) {
                     textures(t);
                     t.set_semi_transparency(1, 2);
                     t.draw_textured_triangle(4, 4, 0, 0, 120, 20, 63, 0, 30, 125, 0, 63, 0, 480, page15);
                     t.draw_textured_triangle(10, 30, 63, 63, 110, 10, 0, 40, 50, 120, 20, 0, 0, 480, page8);
                 })});
    // Semi-transparent texels halved over a saturated add, as a sprite and as a triangle.
    s.push_back({"textured half blend after a saturated add", true, plain([=](const GpuBackend& t) {
                     textures(t);
                     t.set_semi_transparency(1, 1);
                     t.draw_flat_triangle(0, 0, 200, 0, 0, 200, rgb(31, 31, 31));
                     t.set_semi_transparency(1, 0);
                     t.draw_textured_rect(16, 16, 64, 48, 0, 0, 0, 0, page15);
                     t.draw_textured_triangle(4, 60, 0, 0, 120, 70, 63, 0, 30, 125, 0, 63, 0, 480, page8);
                 })});
    return s;
}

void neutral(const GpuBackend& t, uint16_t* vram) {
    t.init(vram);
    neutral_state(t);
}

void neutral_state(const GpuBackend& t) {
    t.set_draw_area(0, 0, 1023, 511);
    t.set_draw_offset(0, 0);
    t.set_semi_transparency(0, 0);
    t.set_mask_bits(0, 0);
    t.set_color_modulation(128, 128, 128, 0);
    t.set_texture_window(0);
    if (t.set_dither) t.set_dither(0);
}

size_t differing(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
    size_t n = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
    return n;
}

}  // namespace oracle
