// Software rasteriser fill rates: large flat, Gouraud and textured Gouraud triangles, a scene of
// small textured Gouraud triangles and 16 x 16 textured sprites, at internal scale 1 and 4. Items
// are destination pixels written (VRAM plus the scaled copy).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "backend_scenes.h"
#include "gpu/software/sw_backend.h"
#include "gpu/software/sw_span8.h"
#include "bench/timed_pass.h"

namespace {

// Texture page 15 (column 960) in 4-bit depth, CLUT at (960, 400): both right of the drawn area.
constexpr uint16_t kPage = 15;
constexpr int kClutX = 960, kClutY = 400;

void setup(int scale) {
    std::vector<uint16_t>& vram = bench_vram();
    std::fill(vram.begin(), vram.end(), 0);
    sw_renderer_init(vram.data());
    sw_renderer_set_scale(scale);
    for (int v = 0; v < 256; v++)
        for (int c = 0; c < 64; c++) vram[v * 1024 + 960 + c] = static_cast<uint16_t>(0x1234 * (v + c) | 0x1111);
    for (int i = 0; i < 16; i++) vram[kClutY * 1024 + kClutX + i] = static_cast<uint16_t>(0x0421 * (i + 1));
}

// Pixels one draw covers in every destination, counted with a flat shape of the same coverage.
template <class Cover>
int64_t count_pixels(int scale, Cover cover) {
    setup(scale);
    cover();
    const std::vector<uint16_t>& vram = bench_vram();
    int64_t n = 0;
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 960; x++) n += vram[y * 1024 + x] != 0;
    if (scale > 1) {
        std::vector<uint32_t> out(static_cast<size_t>(960) * scale * 512 * scale);
        sw_render_display_hires(out.data(), 960 * scale * 4, 0, 0, 960, 512);
        for (uint32_t p : out) n += p != 0xFF000000u;
    }
    return n;
}

// `prepare` adds to the VRAM of the set-up before the timed draws.
template <class Cover, class Draw, class Prepare = void (*)()>
void run(benchmark::State& state, Cover cover, Draw draw, Prepare prepare = [] {}) {
    const int scale = static_cast<int>(state.range(0));
    const int64_t per_draw = count_pixels(scale, cover);
    setup(scale);
    prepare();
    for (auto _ : state) {
        timed_pass(draw);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * per_draw);
    sw_renderer_set_scale(1);
}

void big_flat(void) { sw_draw_flat_triangle(0, 0, 900, 10, 20, 500, 0x7FFF); }

void BM_SwFlatTriangle(benchmark::State& state) { run(state, big_flat, big_flat); }

void BM_SwGouraudTriangle(benchmark::State& state) {
    run(state, big_flat, [] { sw_draw_gouraud_triangle(0, 0, 0x0000FF, 900, 10, 0x00FF00, 20, 500, 0xFF0000); });
}

void BM_SwTexturedTriangle(benchmark::State& state) {
    sw_set_color_modulation(0x90, 0x70, 0x50, 0);
    run(state, big_flat, [] {
        sw_draw_textured_triangle(0, 0, 0, 0, 900, 10, 255, 0, 20, 500, 0, 255, kClutX, kClutY, kPage);
    });
    sw_set_color_modulation(0x80, 0x80, 0x80, 0);
}

void BM_SwTexturedGouraudTriangle(benchmark::State& state) {
    run(state, big_flat, [] {
        sw_draw_shaded_textured_triangle(0, 0, 0, 0, 0x0000FF, 900, 10, 255, 0, 0x00FF00, 20, 500, 0, 255, 0xFF0000,
                                         kClutX, kClutY, kPage, 0);
    });
}

void BM_SwSprite16(benchmark::State& state) {
    // 256 sprites of 16 x 16 in a 16 x 16 grid.
    run(
        state, [] { sw_draw_flat_rect(0, 0, 256, 256, 0x7FFF); },
        [] {
            for (int i = 0; i < 256; i++)
                sw_draw_textured_rect((i & 15) * 16, (i >> 4) * 16, 16, 16, (i & 15) * 16, (i >> 4) * 16, kClutX,
                                      kClutY, kPage);
        });
}

// A 320 x 240 scene of 600 small textured-Gouraud triangles: the two halves of each 16 x 16 cell,
// each cell showing a 16 x 16 part of the texture page.
template <class Triangle>
void small_triangle_scene(Triangle triangle) {
    for (int y = 0; y < 240; y += 16) {
        for (int x = 0; x < 320; x += 16) {
            triangle(x, y, x % 224, 0, 0, 16, 0, 0, 16);
            triangle(x, y, x % 224, 16, 0, 16, 16, 0, 16);
        }
    }
}

// (x, y) the cell, u its texture column, then the three corners' offsets in the cell.
void small_flat(int x, int y, int, int ax, int ay, int bx, int by, int cx, int cy) {
    sw_draw_flat_triangle(x + ax, y + ay, x + bx, y + by, x + cx, y + cy, 0x7FFF);
}

void small_textured_gouraud(int x, int y, int u, int ax, int ay, int bx, int by, int cx, int cy) {
    sw_draw_shaded_textured_triangle(x + ax, y + ay, u + ax, y + ay, 0x0000FF, x + bx, y + by, u + bx, y + by,
                                     0x00FF00, x + cx, y + cy, u + cx, y + cy, 0xFF0000, kClutX, kClutY, kPage, 0);
}

void BM_SwSmallTexturedGouraudTriangles(benchmark::State& state) {
    run(state, [] { small_triangle_scene(small_flat); }, [] { small_triangle_scene(small_textured_gouraud); });
}

// The same scene reading 15-bit texels of page 0 from its rows 240..255: inside the page the scene
// draws into, but never over a texel or a row it reads.
void small_textured_gouraud_own_page(int x, int y, int u, int ax, int ay, int bx, int by, int cx, int cy) {
    constexpr uint16_t kPage0Direct = 2 << 7;
    const auto v = [](int oy) { return 240 + oy - oy / 16; };  // 240 or 255
    sw_draw_shaded_textured_triangle(x + ax, y + ay, u + ax, v(ay), 0x0000FF, x + bx, y + by, u + bx, v(by), 0x00FF00,
                                     x + cx, y + cy, u + cx, v(cy), 0xFF0000, kClutX, kClutY, kPage0Direct, 0);
}

void BM_SwSmallTrianglesInTheirTexturePage(benchmark::State& state) {
    run(state, [] { small_triangle_scene(small_flat); }, [] { small_triangle_scene(small_textured_gouraud_own_page); },
        [] {
            std::vector<uint16_t>& vram = bench_vram();
            for (int v = 240; v < 256; v++)
                for (int c = 0; c < 256; c++) vram[v * 1024 + c] = static_cast<uint16_t>(0x1234 * (v + c) | 0x1111);
        });
}

// The two shaded triangles through the reference span loops.
void BM_SwGouraudTriangleExact(benchmark::State& state) {
    sw_set_exact_only(1);
    BM_SwGouraudTriangle(state);
    sw_set_exact_only(0);
}

void BM_SwTexturedGouraudTriangleExact(benchmark::State& state) {
    sw_set_exact_only(1);
    BM_SwTexturedGouraudTriangle(state);
    sw_set_exact_only(0);
}

// The textured triangles and sprites through the 128-bit loops, as on CPUs without AVX2.
void BM_SwTexturedGouraudTriangleSse2(benchmark::State& state) {
    sw_set_avx2(0);
    BM_SwTexturedGouraudTriangle(state);
    sw_set_avx2(1);
}

void BM_SwSprite16Sse2(benchmark::State& state) {
    sw_set_avx2(0);
    BM_SwSprite16(state);
    sw_set_avx2(1);
}

BENCHMARK(BM_SwFlatTriangle)->Arg(1)->Arg(4);
BENCHMARK(BM_SwGouraudTriangle)->Arg(1)->Arg(4);
BENCHMARK(BM_SwTexturedTriangle)->Arg(1)->Arg(4);
BENCHMARK(BM_SwTexturedGouraudTriangle)->Arg(1)->Arg(4);
BENCHMARK(BM_SwSprite16)->Arg(1)->Arg(4);
BENCHMARK(BM_SwSmallTexturedGouraudTriangles)->Arg(1)->Arg(4);
BENCHMARK(BM_SwSmallTrianglesInTheirTexturePage)->Arg(1)->Arg(4);
BENCHMARK(BM_SwGouraudTriangleExact)->Arg(1)->Arg(4);
BENCHMARK(BM_SwTexturedGouraudTriangleExact)->Arg(1)->Arg(4);
BENCHMARK(BM_SwTexturedGouraudTriangleSse2)->Arg(1)->Arg(4);
BENCHMARK(BM_SwSprite16Sse2)->Arg(1)->Arg(4);

}  // namespace
