// The GP0 streams of the software renderer's scene tests, drawn once by the ordinary command
// execution and once through the reference model's source drawing path. Flat, textured-sprite,
// rectangle, line, fill, copy, blend and mask streams give the same VRAM; Gouraud streams (8-bit
// fixed-point channels, dithered with the dither bit, against the renderer's undithered 5-bit
// floats) cover the same pixels with every channel at most one 5-bit step apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "gpu/backend.h"
#include "gpu/gp0/gp0_intake.h"
#include "gpu/gpu_registers.h"
#include "gpu/software/sw_backend.h"
#include "gpu/source_gpu.h"
#include "gpu/vram.h"
#include "runtime/clock/clock.h"

namespace source_gpu_scene_streams_test {

namespace {

uint32_t xy(int x, int y) { return (uint32_t(y) & 0x7FF) << 16 | (uint32_t(x) & 0x7FF); }
uint32_t uv(int u, int v) { return uint32_t(v) << 8 | uint32_t(u); }
uint32_t clut(int x, int y) { return uint32_t(y << 6 | x / 16) << 16; }
uint32_t page(int page_x, int depth, int semi = 0) { return uint32_t(page_x | semi << 5 | depth << 7) << 16; }
uint32_t bgr(int r, int g, int b) { return uint32_t(b << 19 | g << 11 | r << 3); }
uint16_t rgb15(int r, int g, int b) { return uint16_t(r | (g << 5) | (b << 10)); }

constexpr int kClutY = 480;

void upload(std::vector<uint32_t>& out, int x, int y, int w, int h, const std::vector<uint16_t>& pixels) {
    out.insert(out.end(), {0xA0000000u, xy(x, y), uint32_t(h) << 16 | uint32_t(w)});
    for (size_t i = 0; i < pixels.size(); i += 2)
        out.push_back(pixels[i] | uint32_t(i + 1 < pixels.size() ? pixels[i + 1] : 0) << 16);
}

// The drawing environment and the textured scenes' textures: 4-bit at page 10, 8-bit at page 11,
// 15-bit at page 12, the CLUTs on rows 480 and 481.
std::vector<uint32_t> preamble() {
    std::vector<uint32_t> out = {0xE1000000u, 0xE2000000u, 0xE3000000u, 0xE4000000u | (511u << 10) | 1023u,
                                 0xE5000000u, 0xE6000000u};
    std::vector<uint16_t> t4(64), clut4(16), t8(128), clut8(256), t15(1024);
    for (int v = 0; v < 16; v++)
        for (int c = 0; c < 4; c++)
            for (int n = 0; n < 4; n++) t4[v * 4 + c] |= uint16_t(((4 * c + n + v) & 15) << (4 * n));
    for (int i = 1; i < 16; i++) clut4[i] = uint16_t(rgb15(2 * i, 31 - 2 * i, i) | (i & 1 ? 0x8000 : 0));
    for (int v = 0; v < 16; v++)
        for (int c = 0; c < 8; c++) t8[v * 8 + c] = uint16_t(((2 * c) * 16 + v) | ((2 * c + 1) * 16 + v) << 8);
    for (int i = 0; i < 256; i++) clut8[i] = uint16_t(rgb15(i >> 4, i & 15, 31) | (i & 1 ? 0x8000 : 0));
    for (int v = 0; v < 32; v++)
        for (int u = 0; u < 32; u++) t15[v * 32 + u] = rgb15(u, v, 31 - u);
    upload(out, 640, 0, 4, 16, t4);
    upload(out, 0, kClutY, 16, 1, clut4);
    upload(out, 704, 0, 8, 16, t8);
    upload(out, 0, kClutY + 1, 256, 1, clut8);
    upload(out, 768, 0, 32, 32, t15);
    return out;
}

struct Stream {
    const char* name;
    bool exact;  // otherwise Gouraud: same coverage, channels within one 5-bit step
    std::vector<uint32_t> words;
};

std::vector<Stream> streams() {
    std::vector<uint32_t> blend_modes = {0x02000000u | bgr(16, 16, 16), xy(0, 300), (40u << 16) | 320};
    for (uint32_t mode = 0; mode < 4; mode++)
        blend_modes.insert(blend_modes.end(), {0xE1000000u | mode << 5, 0x62000000u | bgr(8, 4, 20),
                                               xy(10 + 40 * int(mode), 300), (32u << 16) | 32});
    return {
        {"flat triangle and quad", true,
         {0x200000FF, xy(10, 10), xy(110, 10), xy(10, 110), 0x2800FF00, xy(200, 10), xy(300, 10), xy(200, 110),
          xy(300, 110)}},
        {"four-bit sprite", true, {0xE1000000u | 10, 0x7C808080, xy(20, 150), clut(0, kClutY) | uv(0, 0)}},
        {"eight- and fifteen-bit triangles", true,
         {0x24808080, xy(20, 20), clut(0, kClutY + 1) | uv(0, 0), xy(36, 20), page(11, 1) | uv(16, 0), xy(20, 36),
          uv(0, 16), 0x2C808080, xy(60, 20), uv(0, 0), xy(92, 20), page(12, 2) | uv(32, 0), xy(60, 52), uv(0, 32),
          xy(92, 52), uv(32, 32)}},
        {"texture window", true,
         {0xE1000000u | 12 | 2 << 7, 0xE2000000u | 0x1E, 0x64808080, xy(20, 200), uv(0, 0), (8u << 16) | 40}},
        {"modulation and raw texture", true,
         {0xE1000000u | 12 | 2 << 7, 0x74404040, xy(100, 200), uv(8, 0), 0x75404040, xy(110, 200), uv(8, 0)}},
        {"shaded textured quad", true,
         {0x3C808080, xy(150, 150), clut(0, kClutY) | uv(0, 0), 0x00808080, xy(166, 150), page(10, 0) | uv(16, 0),
          0x00404040, xy(150, 166), uv(0, 16), 0x00404040, xy(166, 166), uv(16, 16)}},
        {"semi-transparency modes", true, blend_modes},
        {"semi-transparent texels", true,
         {0x02000000u | bgr(10, 10, 10), xy(0, 300), (16u << 16) | 64, 0xE1000000u | 10 | (1 << 5), 0x7E808080,
          xy(0, 300), clut(0, kClutY) | uv(0, 0)}},
        {"mask set and check", true,
         {0xE6000001, 0x60000000u | bgr(31, 0, 0), xy(0, 0), (10u << 16) | 10, 0xE6000002,
          0x60000000u | bgr(0, 31, 0), xy(5, 5), (10u << 16) | 10, 0xE6000000}},
        {"flat lines and polyline", true,
         {0x40FFFFFF, xy(0, 400), xy(3, 401), 0x4800FF00, xy(10, 400), xy(20, 400), xy(20, 410), 0x55555555}},
        {"rectangles of every size and clipped", true,
         {0x680000F8, xy(1, 1), 0x7000F800, xy(10, 1), 0x78F80000, xy(20, 1), 0x60FFFFFF, xy(40, 1), (3u << 16) | 5,
          0xE3000000u | (100u << 10) | 100, 0xE4000000u | (140u << 10) | 140, 0x78FFFFFF, xy(92, 92), 0x78FFFFFF,
          xy(132, 132), 0xE3000000, 0xE4000000u | (511u << 10) | 1023, 0xE5000000u | (0x7F8u << 11) | 0x7F8,
          0x78FFFFFF, xy(200, 200)}},
        {"fills wrap and copies smear", true,
         {0x02000000u | bgr(31, 31, 0), xy(1008, 0), (2u << 16) | 32, 0x68000000u | bgr(1, 0, 0), xy(0, 100),
          0x68000000u | bgr(5, 0, 0), xy(4, 100), 0x80000000, xy(0, 100), xy(0, 101), (10u << 16) | 10, 0x80000000,
          xy(0, 100), xy(2, 100), (1u << 16) | 8}},
        {"mixed scene without Gouraud", true,
         {0x7E808080, xy(200, 150), clut(0, kClutY) | uv(0, 0), 0x4AFFFFFF, xy(0, 239), xy(319, 0), 0x55555555,
          0x02204060, xy(320, 0), (240u << 16) | 64, 0x80000000, xy(0, 0), xy(400, 100), (100u << 16) | 100}},
        {"Gouraud triangle and quad", false,
         {0x300000F8, xy(10, 10), 0x0000F800, xy(110, 10), 0x00F80000, xy(10, 110), 0x38000000u | bgr(31, 31, 31),
          xy(200, 10), bgr(0, 0, 0), xy(264, 10), bgr(0, 0, 0), xy(200, 74), bgr(31, 31, 31), xy(264, 74)}},
        {"dithered Gouraud triangle", false,
         {0xE1000200, 0x300000F8, xy(10, 10), 0x0000F800, xy(110, 10), 0x00F80000, xy(10, 110)}},
        {"Gouraud lines and polyline", false,
         {0x500000F8, xy(30, 400), 0x0000F800, xy(61, 400), 0x580000F8, xy(70, 400), 0x00F80000, xy(70, 420),
          0x0000F800, xy(90, 420), 0x50005000}},
        {"dithered Gouraud lines", false,
         {0xE1000200, 0x52000000u | bgr(31, 2, 16), xy(0, 0), bgr(1, 31, 29), xy(319, 239)}},
    };
}

uint16_t* vram() { return gpu_get_vram_ptr(); }

// VRAM after the stream, drawn by the ordinary execution or through the reference model, which is
// given 4,096 cycles before each word and time to finish at the end. `mark` sets the mask bit on
// every pixel written, so that black pixels count as drawn.
std::vector<uint16_t> draw(const std::vector<uint32_t>& stream, bool model, bool mark) {
    gr_install_table(&SW_BACKEND, GR_BACKEND_SOFTWARE);
    source_gpu_runtime_reset_for_test();
    psx_cycles_reset_for_boot();
    gpu_reset_state(1);
    gr_source_texture_control(0, 0);
    std::fill(vram(), vram() + 1024 * 512, 0);
    if (model) {
        source_gpu_runtime_init();
        source_gpu_runtime_set_dispatch_sink(gpu_source_dispatch);
    }
    std::vector<uint32_t> words = preamble();
    if (mark) words.push_back(0xE6000001u);
    words.insert(words.end(), stream.begin(), stream.end());
    for (const uint32_t word : words) {
        if (model) {
            psx_cycle_count += 4096;
            source_gpu_runtime_advance();
        }
        gpu_write_gp0(word);
    }
    if (model) {
        psx_cycle_count += 1 << 20;
        source_gpu_runtime_advance();
        EXPECT_EQ(source_gpu_service_queue_empty(), 1);
    }
    std::vector<uint16_t> out(vram(), vram() + 1024 * 512);
    source_gpu_runtime_reset_for_test();
    psx_cycle_count = 0;
    return out;
}

TEST(SourceGpuSceneStreams, TheSourcePathDrawsTheSoftwareRenderersScenes) {
    for (const Stream& s : streams()) {
        const std::vector<uint16_t> ordinary = draw(s.words, false, !s.exact);
        const std::vector<uint16_t> source = draw(s.words, true, !s.exact);
        size_t drawn = 0;
        for (size_t i = 0; i < ordinary.size(); ++i) {
            const int x = int(i % 1024), y = int(i / 1024);
            drawn += (ordinary[i] & 0x8000u) != 0;
            if (s.exact) {
                ASSERT_EQ(source[i], ordinary[i]) << s.name << " at " << x << "," << y;
                continue;
            }
            ASSERT_EQ(source[i] & 0x8000u, ordinary[i] & 0x8000u) << s.name << ": coverage at " << x << "," << y;
            for (int shift = 0; shift < 15; shift += 5) {
                ASSERT_LE(std::abs(((source[i] >> shift) & 31) - ((ordinary[i] >> shift) & 31)), 1)
                    << s.name << " at " << x << "," << y;
            }
        }
        if (!s.exact) { EXPECT_GT(drawn, 30u) << s.name << " draws"; }
    }
}

}  // namespace

}  // namespace source_gpu_scene_streams_test
