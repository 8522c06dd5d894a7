// Mod texture packets drawn by the OpenGL renderer: GP0 triangles naming a bank in packet memory,
// served through the hooks start-up installs. The mod's batching switch decides whether the
// semi-transparent ones share a textured batch; a precision block places and weights a triangle.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "devices/sio/sio_diag.h"
#include "frontend/game_run/start_hooks.h"
#include "tests/gpu/opengl/textured/gl_textured_fixture.h"
#include "gpu/backend.h"
#include "gpu/gp0/gp0_intake.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_registers.h"
#include "mods/runtime/video/mod_texture_banks.h"
#include "mods/runtime/video/mod_texture_packets.h"
#include "runtime/dma/dma_ports.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/mod_memory.h"
#include "tests/runtime/memory/memory_fixture.h"

namespace gl_bank_packets_test {

namespace {

constexpr uint32_t kBank = 0x0105;  // both bank bytes of the packet in use
constexpr uint32_t kPrecisionTag = 0x48545031;

uint32_t vtx(int x, int y) { return (uint32_t(y) & 0x7FF) << 16 | (uint32_t(x) & 0x7FF); }
uint32_t uv(int u, int v) { return uint32_t(v) << 8 | uint32_t(u); }

struct Tri {
    int x[3], y[3], u[3], v[3];
};

// A shaded textured triangle naming kBank; raw texels; the texture page word is 15-bit direct
// with the semi-transparency mode.
std::vector<uint32_t> packet(uint32_t command, const Tri& t, int semi_mode) {
    const uint32_t page = 0x100u | uint32_t(semi_mode) << 5;
    return {command << 24 | 0x808080,
            vtx(t.x[0], t.y[0]),
            uv(t.u[0], t.v[0]),
            (kBank & 0xFF) << 24 | 0x808080,
            vtx(t.x[1], t.y[1]),
            page << 16 | uv(t.u[1], t.v[1]),
            (kBank >> 8) << 24 | 0x808080,
            vtx(t.x[2], t.y[2]),
            uv(t.u[2], t.v[2])};
}

void put_words(uint32_t address, const std::vector<uint32_t>& words) {
    for (size_t i = 0; i < words.size(); ++i) psx_write_word(address + 4 * uint32_t(i), words[i]);
}

// Feeds the words as a DMA list would: each with its own guest address.
void send(uint32_t address, const std::vector<uint32_t>& words) {
    for (size_t i = 0; i < words.size(); ++i) {
        gpu_set_gp0_source(address + 4 * uint32_t(i));
        gpu_write_gp0(words[i]);
    }
}

// The scaled surface's colours over [x, x + w) x [y, y + h), row by row, 0xRRGGBB each.
std::vector<uint32_t> picture(int x, int y, int w, int h) {
    gl_flush_batches(0x7F02);
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, g_gl.hr_fbo);
    glf.ReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    std::vector<uint32_t> out(size_t(w) * h);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = uint32_t(rgba[i * 4]) << 16 | uint32_t(rgba[i * 4 + 1]) << 8 | rgba[i * 4 + 2];
    return out;
}

class GlBankPackets : public GlTexturedTest<1> {
protected:
    void SetUp() override {
        GlTexturedTest<1>::SetUp();
        if (IsSkipped()) return;
        memtest::boot();
        psx_mod_memory_reset_session();
        ASSERT_EQ(mod_texture_banks_reset_session(), 1);
        register_device_host_hooks();
        gr_set_backend(GR_BACKEND_OPENGL);
        ASSERT_EQ(gr_backend(), GR_BACKEND_OPENGL);
        gpu_reset_state(1);
        gpu_set_gp0_source(0x1F801810u);
        for (uint32_t w : {0xE1000000u, 0xE3000000u, 0xE4000000u | (239u << 10) | 319u, 0xE5000000u, 0xE6000000u})
            gpu_write_gp0(w);
    }
    void TearDown() override {
        if (!IsSkipped()) {
            mod_texture_banks_reset_session();
            psx_mod_memory_reset_session();
            gpu_set_host_hooks(nullptr);
            cdrom_set_host_hooks(nullptr);
            sio_set_card_diag_hooks(nullptr);
            dma_register_services(nullptr);
            dirty_ram_text_set_source_mismatch_fn(nullptr);
            gr_install_table(nullptr, 0);
        }
        GlTexturedTest<1>::TearDown();
    }
};

// Bank of 48 x 16 texels in three 16-texel bands: red, green and blue of level 8, semi-transparent.
std::vector<uint16_t> band_texels() {
    std::vector<uint16_t> t(48 * 16);
    for (int v = 0; v < 16; ++v)
        for (int u = 0; u < 48; ++u) t[size_t(v) * 48 + u] = uint16_t(0x8000 | 8 << (5 * (u / 16)));
    return t;
}

// Three overlapping triangles, one band each: red, green, blue.
const Tri kScene[3] = {
    {{4, 36, 4}, {4, 4, 36}, {0, 15, 0}, {0, 0, 15}},
    {{20, 52, 20}, {4, 4, 36}, {16, 31, 16}, {0, 0, 15}},
    {{12, 44, 12}, {20, 20, 52}, {32, 47, 32}, {0, 0, 15}},
};

struct SceneRun {
    uint64_t flushes;
    std::vector<uint32_t> pixels;
};

// Clears the corner, sends the scene and draws what is still batched.
SceneRun draw_scene(uint32_t base, uint32_t command, int semi_mode) {
    std::vector<uint16_t> zero(64 * 64, 0);
    GL_BACKEND.vram_transfer_in(0, 0, 64, 64, zero.data());
    gl_flush_batches(0x7F03);
    const uint64_t before = tex_batch_flush_count();
    for (int i = 0; i < 3; ++i) {
        const uint32_t address = base + 40 * uint32_t(i);
        put_words(address, packet(command, kScene[i], semi_mode));
        send(address, packet(command, kScene[i], semi_mode));
    }
    gl_flush_batches(0x7F04);
    return {tex_batch_flush_count() - before, picture(0, 0, 64, 64)};
}

// Semi-transparent primitives of a bank are each drawn alone until the mod allows their batching;
// opaque ones always share the batch, subtractive and mask-checked ones never do. The picture is
// the same either way.
TEST_F(GlBankPackets, TheModsBatchingSwitchDecidesWhetherSemiTransparentBankPrimitivesShareABatch) {
    ASSERT_EQ(psx_mod_define_texture_bank(kBank, 48, 16, band_texels().data()), 1);
    const uint32_t base = psx_mod_alloc_texture_packet_memory(120, 4);
    ASSERT_NE(base, 0u);
    const struct {
        const char* name;
        uint32_t command;
        int semi_mode, check_mask;
        uint64_t flushes_off, flushes_on;
    } cases[] = {
        {"opaque", 0x35, 0, 0, 1, 1},
        {"average", 0x37, 0, 0, 3, 1},
        {"additive", 0x37, 1, 0, 3, 1},
        {"subtractive", 0x37, 2, 0, 3, 3},
        {"quarter additive", 0x37, 3, 0, 3, 1},
        {"additive, mask checked", 0x37, 1, 1, 3, 3},
    };
    for (const auto& c : cases) {
        gpu_set_gp0_source(0x1F801810u);
        gpu_write_gp0(0xE6000000u | uint32_t(c.check_mask) << 1);
        psx_mod_set_texture_bank_batching(0);
        const SceneRun off = draw_scene(base, c.command, c.semi_mode);
        psx_mod_set_texture_bank_batching(1);
        const SceneRun on = draw_scene(base, c.command, c.semi_mode);
        EXPECT_EQ(off.flushes, c.flushes_off) << c.name;
        EXPECT_EQ(on.flushes, c.flushes_on) << c.name;
        EXPECT_EQ(off.pixels, on.pixels) << c.name;
    }
    gpu_write_gp0(0xE6000000u);

    // Additive over black: each band where its triangle lies, summed where they overlap.
    psx_mod_set_texture_bank_batching(1);
    const SceneRun run = draw_scene(base, 0x37, 1);
    const struct {
        int x, y;
        uint32_t rgb;
    } points[] = {
        {8, 8, 0x400000}, {24, 8, 0x404000}, {14, 22, 0x400040}, {30, 24, 0x004040}, {40, 30, 0x000000},
    };
    for (const auto& p : points) EXPECT_EQ(run.pixels[size_t(p.y) * 64 + p.x], p.rgb) << p.x << "," << p.y;

    // A session reset disallows batching again.
    ASSERT_EQ(mod_texture_banks_reset_session(), 1);
    ASSERT_EQ(psx_mod_define_texture_bank(kBank, 48, 16, band_texels().data()), 1);
    const uint32_t fresh = psx_mod_alloc_texture_packet_memory(120, 4);
    ASSERT_NE(fresh, 0u);
    const SceneRun after_reset = draw_scene(fresh, 0x37, 1);
    EXPECT_EQ(after_reset.flushes, 3u);
    EXPECT_EQ(after_reset.pixels, run.pixels);
}

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// A precision block places the triangle at its float positions (plus the drawing offset) and
// weights its texture coordinates by its three weights, each vertex its own.
TEST_F(GlBankPackets, APrecisionBlockGivesPositionsAndWeightsInItsOwnOrder) {
    std::vector<uint16_t> texels(32 * 32);
    for (int v = 0; v < 32; ++v)
        for (int u = 0; u < 32; ++u) texels[size_t(v) * 32 + u] = uint16_t(u | v << 5 | 16 << 10);
    ASSERT_EQ(psx_mod_define_texture_bank(kBank, 32, 32, texels.data()), 1);
    const uint32_t base = psx_mod_alloc_texture_packet_memory(80, 4);
    ASSERT_NE(base, 0u);
    gpu_set_gp0_source(0x1F801810u);
    gpu_write_gp0(0xE5000000u | 2u << 11 | 3u);  // offset (3, 2)

    // The packet's own positions only bound the triangle; the block's lie inside them.
    const Tri integer = {{6, 58, 4}, {6, 12, 52}, {0, 31, 0}, {0, 0, 31}};
    const float weights[3] = {1.0f, 0.25f, 0.5f};
    const float positions[6] = {12.5f, 10.25f, 56.0f, 14.75f, 8.25f, 50.5f};
    std::vector<uint32_t> words = packet(0x35, integer, 0);
    words.push_back(kPrecisionTag);
    for (float w : weights) words.push_back(bits(w));
    for (float p : positions) words.push_back(bits(p));
    put_words(base, words);
    words.resize(9);
    send(base, words);
    const std::vector<uint32_t> pixels = picture(0, 0, 64, 64);

    // The texture coordinate at pixel (x, y) with the given weights, taken at the pixel's integer
    // position as the console does; false outside the triangle.
    const float px[3] = {positions[0] + 3, positions[2] + 3, positions[4] + 3};
    const float py[3] = {positions[1] + 2, positions[3] + 2, positions[5] + 2};
    auto expected = [&](int x, int y, const float q[3], double* u, double* v) {
        const double cx = x, cy = y;
        const double area = double(px[1] - px[0]) * (py[2] - py[0]) - double(px[2] - px[0]) * (py[1] - py[0]);
        double b[3];
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3, k = (i + 2) % 3;
            b[i] = ((px[j] - cx) * (py[k] - cy) - (px[k] - cx) * (py[j] - cy)) / area;
        }
        if (b[0] < 0 || b[1] < 0 || b[2] < 0) return false;
        const double d = b[0] * q[0] + b[1] * q[1] + b[2] * q[2];
        *u = (b[1] * q[1] * integer.u[1]) / d;
        *v = (b[2] * q[2] * integer.v[2]) / d;
        return true;
    };
    const float flat[3] = {1.0f, 1.0f, 1.0f};
    const float reversed[3] = {weights[2], weights[1], weights[0]};
    int checked = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const uint32_t rgb = pixels[size_t(y) * 64 + x];
            double u = 0, v = 0, au = 0, av = 0, ru = 0, rv = 0;
            if (!expected(x, y, weights, &u, &v)) {
                // Clear of every edge by a pixel: nothing drawn there.
                bool near = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) near = near || expected(x + dx, y + dy, weights, &au, &av);
                if (!near) {
                    EXPECT_EQ(rgb, 0u) << "outside at " << x << "," << y;
                }
                continue;
            }
            // Only where the texel is unambiguous and other weights would give another one.
            expected(x, y, flat, &au, &av);
            expected(x, y, reversed, &ru, &rv);
            const bool clear = std::fabs(u - std::floor(u) - 0.5) < 0.3 && std::fabs(v - std::floor(v) - 0.5) < 0.3;
            if (!clear || std::fabs(u - au) < 2 || std::fabs(v - rv) < 2) continue;
            const uint32_t want = uint32_t(std::floor(u)) * 8 << 16 | uint32_t(std::floor(v)) * 8 << 8 | 16 * 8;
            EXPECT_EQ(rgb, want) << x << "," << y << " u " << u << " v " << v;
            ++checked;
        }
    }
    EXPECT_GT(checked, 40);
}

}  // namespace

}  // namespace gl_bank_packets_test
