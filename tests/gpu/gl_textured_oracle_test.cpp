// The textured path of the OpenGL back end against the software back end: one table of textured
// scenes drawn through both at scale 1. With CPU-authoritative dual mode the VRAM must be equal word
// for word; with it off the VRAM is read back from the GL surface, the rows that GL samples exactly
// as the console must match too, and for the others the number of differing words is printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "gl_textured_context.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/software/sw_backend.h"
#include "gpu/vram.h"

namespace {

using Draw = std::function<std::vector<uint16_t>(const GpuBackend&)>;

struct Scene {
    std::string name;
    bool exact;  // GL must match with dual mode off
    Draw draw;
};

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

std::vector<Scene> scenes() {
    // Textured rows: pages at x 64 (4-bit), 128 (8-bit) and 192 (15-bit) hold the pattern; CLUTs on row 480.
    const auto textures = [](const GpuBackend& t) {
        background(t);
        pattern(t, 192, 0);
        pattern(t, 256, 0);
        std::vector<uint16_t> clut(256);
        for (int i = 0; i < 256; ++i) clut[size_t(i)] = uint16_t(i == 0 ? 0 : rgb(i & 31, (i * 3) & 31, (i >> 3) & 31) | (i & 4 ? 0x8000 : 0));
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
        {"textured 15-bit sprite modulated", false, plain([=](const GpuBackend& t) {
             textures(t);
             t.set_color_modulation(200, 64, 128, 0);
             t.draw_textured_rect(300, 20, 64, 48, 0, 0, 0, 0, page15);
         })},
        {"textured sprite in a texture window", true, plain([=](const GpuBackend& t) {
             textures(t);
             t.set_texture_window(0x3 | 0x3 << 5 | 0x1 << 10 | 0x2 << 15);
             t.draw_textured_rect(300, 20, 64, 48, 0, 0, 0, 480, page8);
         })},
        {"textured sprite on the page at x 960", false, plain([=](const GpuBackend& t) {
             textures(t);
             pattern(t, 960, 0);
             t.draw_textured_rect(300, 20, 64, 48, 200, 0, 0, 0, 0x010F);
         })},
        {"textured sprite flipped", true, plain([=](const GpuBackend& t) {
             textures(t);
             t.draw_textured_rect_scaled(300, 20, 40, 30, 40, 30, 0, 0, 0, 0, page15);
         })},
        {"textured sprite scaled", false, plain([=](const GpuBackend& t) {
             textures(t);
             t.draw_textured_rect_scaled(300, 20, 96, 72, 0, 0, 48, 36, 0, 480, page4);
         })},
        {"textured triangle 4-bit", false, plain([=](const GpuBackend& t) {
             textures(t);
             t.draw_textured_triangle(300, 20, 0, 0, 420, 40, 63, 8, 320, 150, 10, 60, 0, 480, page4);
         })},
        {"textured triangle 8-bit shaded", false, plain([=](const GpuBackend& t) {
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
    std::vector<Scene> s = textured;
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
                s.push_back({"semi textured triangle" + suffix, false, plain([=](const GpuBackend& t) {
                                 textures(t);
                                 t.set_semi_transparency(1, mode);
                                 t.set_mask_bits(set, check);
                                 t.draw_textured_triangle(4, 4, 0, 0, 120, 20, 63, 0, 30, 125, 0, 63, 0, 480, page8);
                             })});
            }
    return s;
}

struct Outcome {
    std::vector<uint16_t> vram;
    std::vector<uint16_t> reads;
};

void neutral(const GpuBackend& t, uint16_t* vram) {
    t.init(vram);
    t.set_draw_area(0, 0, 1023, 511);
    t.set_draw_offset(0, 0);
    t.set_semi_transparency(0, 0);
    t.set_mask_bits(0, 0);
    t.set_color_modulation(128, 128, 128, 0);
    t.set_texture_window(0);
    if (t.set_dither) t.set_dither(0);
}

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
    return o;
}

size_t differing(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
    size_t n = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
    return n;
}

class GlTexturedOracle : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ready_ = gl_textured_context_start(1, &why_); }
    static void TearDownTestSuite() {
        gl_textured_context_stop();
        ready_ = false;
    }
    void SetUp() override {
        if (!ready_) GTEST_SKIP() << why_;
        gl_renderer_settings_reset();
        gl_apply_shared_uniforms(0);
    }
    void TearDown() override {
        gl_renderer_set_cpu_auth_dual(0);
        gl_renderer_settings_reset();
        sw_renderer_init(gpu_get_vram_ptr());
    }
    static bool ready_;
    static const char* why_;
};

bool GlTexturedOracle::ready_ = false;
const char* GlTexturedOracle::why_ = "";

TEST_F(GlTexturedOracle, DualModeKeepsVramEqualToTheSoftwareBackEnd) {
    gl_renderer_set_cpu_auth_dual(1);
    for (const Scene& scene : scenes()) {
        const Outcome sw = draw_software(scene), gl = draw_opengl(scene);
        EXPECT_EQ(differing(sw.vram, gl.vram), 0u) << scene.name;
        EXPECT_EQ(sw.reads, gl.reads) << scene.name;
    }
}

TEST_F(GlTexturedOracle, GlSurfacesMatchTheSoftwareBackEndWhereSamplingAgrees) {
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

}  // namespace
