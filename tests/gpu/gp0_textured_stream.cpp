// Random textured GP0 polygons through the GPU core, for the back-end oracles.
#include "gp0_textured_stream.h"

#include <random>
#include <vector>

#include "gpu/gpu_registers.h"
#include "gpu/gpu_state.h"

namespace oracle {

namespace {

uint32_t vertex(int x, int y) { return (uint32_t(y) & 0x7FF) << 16 | (uint32_t(x) & 0x7FF); }

struct Stream {
    std::mt19937 rng;
    int r(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    // Texels and CLUT entries, one in sixteen transparent; the drawn half under random words.
    void fill(const GpuBackend& t) {
        std::vector<uint16_t> words(512 * 512);
        for (uint16_t& w : words) w = r(0, 15) == 0 ? 0 : uint16_t(r(0, 0xFFFF));
        t.vram_transfer_in(512, 0, 512, 512, words.data());
        for (uint16_t& w : words) w = uint16_t(r(0, 0xFFFF));
        t.vram_transfer_in(0, 0, 512, 512, words.data());
    }

    // A page and CLUT inside columns 512..1023: the CLUT word of vertex 0 and the page word of vertex 1.
    void texture(uint32_t* clut, uint32_t* page) {
        const int depth = r(0, 2);
        const int last_page = depth == 0 ? 15 : depth == 1 ? 14 : 12;
        *page = uint32_t(r(8, last_page) | r(0, 1) << 4 | r(0, 3) << 5 | depth << 7);
        *clut = uint32_t(r(32, depth == 1 ? 48 : 63) | r(0, 511) << 6);
    }

    // Four corners and their texel coordinates: the quad's order is top-left, top-right, bottom-left,
    // bottom-right where the shape has one.
    void shape(int xs[4], int ys[4], int us[4], int vs[4]) {
        const int w = r(0, 2) == 0 ? r(1, 16) : r(1, 200), h = r(0, 2) == 0 ? r(1, 16) : r(1, 200);
        const int x = r(-20, 480), y = r(-20, 480);
        const int u = r(0, 255), v = r(0, 255);
        const int kind = r(0, 4);
        if (kind == 4) {
            for (int i = 0; i < 4; ++i) {
                xs[i] = x + r(0, w);
                ys[i] = y + r(0, h);
                us[i] = r(0, 255);
                vs[i] = r(0, 255);
            }
            return;
        }
        const int cx[4] = {0, w, 0, w}, cy[4] = {0, 0, h, h};
        // Texel steps per corner: 1:1, stretched, mirrored, or turned a quarter either way.
        const auto step = [&](int size) {
            return kind == 0 ? size : kind == 1 ? r(1, 255) : kind == 2 ? -r(1, 255) : (r(0, 1) ? 1 : -1) * r(1, 255);
        };
        const int du = step(w), dv = step(h);
        for (int i = 0; i < 4; ++i) {
            xs[i] = x + cx[i];
            ys[i] = y + cy[i];
            const int a = cx[i] ? du : 0, b = cy[i] ? dv : 0;
            // The 8-bit coordinates wrap past either end of the page.
            us[i] = (u + (kind == 3 ? b : a)) & 255;
            vs[i] = (v + (kind == 3 ? a : b)) & 255;
        }
    }

    void polygon() {
        const bool quad = r(0, 1), shaded = r(0, 2) == 0, raw = r(0, 1), semi = r(0, 2) == 0;
        const uint32_t op = 0x24u | (raw ? 1u : 0u) | (semi ? 2u : 0u) | (quad ? 8u : 0u) | (shaded ? 16u : 0u);
        int xs[4], ys[4], us[4], vs[4];
        shape(xs, ys, us, vs);
        uint32_t clut, page;
        texture(&clut, &page);
        const uint32_t neutral = 0x808080u;
        for (int i = 0; i < (quad ? 4 : 3); ++i) {
            const uint32_t colour = r(0, 1) ? neutral : uint32_t(r(0, 0xFFFFFF));
            if (i == 0)
                gpu_write_gp0(op << 24 | colour);
            else if (shaded)
                gpu_write_gp0(colour);
            gpu_write_gp0(vertex(xs[i], ys[i]));
            const uint32_t high = i == 0 ? clut : i == 1 ? page : 0;
            gpu_write_gp0(high << 16 | uint32_t(vs[i]) << 8 | uint32_t(us[i]));
        }
    }
};

// The table active, the VRAM filled from the seed and the drawing state of a stream's start; the
// core's state as it was and the software table come back with end().
GpuState begin(const GpuBackend& t, int number, Stream& s) {
    const GpuState kept = g_gpu;
    gr_install_table(&t, number);
    s.fill(t);
    for (uint32_t w : {0xE1000000u, 0xE2000000u, 0xE3000000u, 0xE4000000u | 511u << 10 | 511u, 0xE5000000u,
                       0xE6000000u})
        gpu_write_gp0(w);
    return kept;
}

void end(const GpuState& kept) {
    for (uint32_t w : {0xE1000000u, 0xE2000000u, 0xE5000000u, 0xE6000000u}) gpu_write_gp0(w);
    g_gpu = kept;
    gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
}

}  // namespace

void textured_stream(const GpuBackend& t, int number, uint32_t seed, int count) {
    Stream s{std::mt19937(seed)};
    const GpuState kept = begin(t, number, s);
    for (int i = 0; i < count; ++i) {
        switch (s.r(0, 19)) {
        case 0: gpu_write_gp0(0xE2000000 | (s.r(0, 1) ? uint32_t(s.r(0, 0xFFFFF)) : 0u)); break;
        case 1: gpu_write_gp0(0xE6000000 | uint32_t(s.r(0, 3))); break;
        case 2: {
            const uint32_t x = uint32_t(s.r(-16, 16)) & 0x7FF, y = uint32_t(s.r(-16, 16)) & 0x7FF;
            gpu_write_gp0(0xE5000000 | y << 11 | x);
            break;
        }
        default: s.polygon(); break;
        }
    }
    end(kept);
}

std::vector<TexturedShape> textured_shapes() {
    const uint32_t clut4 = 32 | 10 << 6, clut8 = 33 | 200 << 6;
    const auto uv = [](uint32_t high, int u, int v) { return high << 16 | uint32_t(v) << 8 | uint32_t(u); };
    return {
        {"raw 4-bit quad squeezing more texels than pixels",
         {0x2D808080, vertex(37, 104), uv(clut4, 173, 224), vertex(48, 104), uv(0x0008, 255, 224), vertex(37, 107),
          uv(0, 173, 255), vertex(48, 107), uv(0, 255, 255)}},
        {"raw semi-transparent 15-bit quad squeezing more texels than pixels",
         {0x2F808080, vertex(37, 104), uv(0, 173, 224), vertex(48, 104), uv(0x012A, 255, 224), vertex(37, 107),
          uv(0, 173, 255), vertex(48, 107), uv(0, 255, 255)}},
        {"mirrored 15-bit quad under the mask bits",
         {0xE6000003, 0x2F808080, vertex(275, 339), uv(0, 235, 159), vertex(295, 339), uv(0x0128, 32, 159),
          vertex(275, 524), uv(0, 235, 67), vertex(295, 524), uv(0, 32, 67)}},
        {"modulated 8-bit quad squeezed and mirrored in v",
         {0x2C6040C0, vertex(300, 20), uv(clut8, 10, 200), vertex(313, 20), uv(0x0089, 60, 200), vertex(300, 33),
          uv(0, 10, 100), vertex(313, 33), uv(0, 60, 100)}},
        {"squeezed 4-bit quad in a texture window",
         {0xE2000000 | 3 << 10 | 1 << 5 | 3, 0x2D808080, vertex(120, 300), uv(clut4, 4, 4), vertex(133, 300),
          uv(0x0009, 44, 4), vertex(120, 311), uv(0, 4, 230), vertex(133, 311), uv(0, 44, 230)}},
        {"triangle whose v falls along x",
         {0x27F8A4AF, vertex(139, 210), uv(0x236E, 238, 14), vertex(167, 210), uv(0x012A, 238, 0), vertex(139, 409),
          uv(0, 2, 14)}},
        {"quad turned a quarter",
         {0x2C808080, vertex(-8, 281), uv(0x1D71, 195, 160), vertex(49, 281), uv(0x016C, 195, 143), vertex(-8, 326),
          uv(0, 0, 160), vertex(49, 326), uv(0, 0, 143)}},
        {"shaded triangle whose u falls along y",
         {0x34808080, vertex(277, 464), uv(0x2B6C, 221, 134), 0xD3D24F, vertex(331, 464), uv(0x001B, 221, 95),
          0x7BA78D, vertex(277, 624), uv(0, 71, 134)}},
    };
}

void textured_words(const GpuBackend& t, int number, const std::vector<uint32_t>& words) {
    Stream s{std::mt19937(1)};
    const GpuState kept = begin(t, number, s);
    for (uint32_t w : words) gpu_write_gp0(w);
    end(kept);
}

}  // namespace oracle
