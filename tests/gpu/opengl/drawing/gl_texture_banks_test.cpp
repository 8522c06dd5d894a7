// Mod texture banks on the GL side: textures made once from the provider's pixels, the selection
// rules, the live-CLUT flag, forgetting ranges, and drawing that sees the selected bank.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/gpu/opengl/textured/gl_textured_fixture.h"
#include "gpu/backend.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/drawing/gl_texture_banks.h"
#include "gpu/opengl/textured/gl_textured_batch.h"

namespace gl_texture_banks_test {

namespace {

// The provider: banks 7 (4 x 2 texels) and 65535 (1 x 1) have pixels, every other bank has none.
const uint16_t kBank7[8] = {0x0001, 0x0002, 0x0003, 0x8004, 0x7FFF, 0x1234, 0xFFFF, 0x0000};
const uint16_t kBankLast[1] = {0x4321};
// Bank 9: 4 x 16 words of 4-bit indices, every texel index 1.
const std::vector<uint16_t> kBankIndices(4 * 16, 0x1111);
int g_asked = 0;
int g_netplay = 0, g_requires = 0, g_batchable = 0;

const uint16_t* provide(uint32_t bank, int32_t* w, int32_t* h) {
    ++g_asked;
    if (bank == 7) {
        *w = 4;
        *h = 2;
        return kBank7;
    }
    if (bank == 65535) {
        *w = *h = 1;
        return kBankLast;
    }
    if (bank == 9) {
        *w = 4;
        *h = 16;
        return kBankIndices.data();
    }
    return nullptr;
}

class GlTextureBanks : public GlTexturedTest<1> {
protected:
    void SetUp() override {
        GlTexturedTest<1>::SetUp();
        if (IsSkipped()) return;
        g_asked = g_netplay = g_requires = g_batchable = 0;
        GpuHostHooks hooks{};
        hooks.mod_texture_bank_pixels = provide;
        hooks.netplay_active = [] { return g_netplay; };
        hooks.mod_netplay_requires_texture_banks = [] { return g_requires; };
        hooks.mod_texture_bank_batchable = [](int, int, uint32_t) { return g_batchable; };
        gpu_set_host_hooks(&hooks);
    }
    void TearDown() override {
        if (!IsSkipped()) {
            gl_renderer_forget_texture_bank_range(1, 65535);
            gl_renderer_select_texture_bank(0);
            gl_renderer_set_hd_texture_mode(0);
            gl_renderer_set_cpu_auth_dual(0);
            table_->set_semi_transparency(0, 0);
            table_->set_mask_bits(0, 0);
        }
        gpu_set_host_hooks(nullptr);
        GlTexturedTest<1>::TearDown();
    }

    // The words of a bank texture, read through a framebuffer of its own.
    static std::vector<uint16_t> texels(GLuint texture, int w, int h) {
        GLuint fbo = 0;
        std::vector<uint16_t> out(size_t(w) * h, 0xDEAD);
        if (!make_fbo(&fbo, texture, 0)) return out;
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, fbo);
        glf.PixelStorei(GL_PACK_ALIGNMENT, 2);
        glf.ReadPixels(0, 0, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, out.data());
        glf.PixelStorei(GL_PACK_ALIGNMENT, 4);
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
        glf.DeleteFramebuffers(1, &fbo);
        return out;
    }
};

TEST_F(GlTextureBanks, ABankTextureIsMadeOnceFromTheProvidersPixels) {
    ASSERT_EQ(gl_renderer_select_texture_bank(7), 1);
    const GLuint texture = gl_bank_selected_texture();
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(g_asked, 1);
    EXPECT_EQ(texels(texture, 4, 2), std::vector<uint16_t>(kBank7, kBank7 + 8));
    ASSERT_EQ(gl_renderer_select_texture_bank(0), 1);
    EXPECT_EQ(gl_bank_selected_texture(), 0u);
    ASSERT_EQ(gl_renderer_select_texture_bank(7), 1);
    EXPECT_EQ(gl_bank_selected_texture(), texture) << "the same texture again";
    EXPECT_EQ(g_asked, 1) << "the provider is asked only while the bank has no texture";
    GLint alignment = 0;
    glf.GetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4) << "unpack alignment restored";
}

TEST_F(GlTextureBanks, SelectionFollowsTheRules) {
    const struct {
        const char* name;
        uint32_t bank;
        int hd, dual, netplay, requires_banks;
        int result;
    } cases[] = {
        {"bank with pixels", 7, 0, 0, 0, 0, 1},
        {"the last bank", 65535, 0, 0, 0, 0, 1},
        {"bank 0 always deselects", 0, 1, 1, 0, 0, 1},
        {"no pixels", 8, 0, 0, 0, 0, 0},
        {"beyond the 16-bit field", 65536, 0, 0, 0, 0, 0},
        {"HD-texture mode", 7, 1, 0, 0, 0, 0},
        {"dual mode", 7, 0, 1, 0, 0, 0},
        {"dual mode, netplay without the need", 7, 0, 1, 1, 0, 0},
        {"dual mode, netplay that needs banks", 7, 0, 1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        gl_renderer_select_texture_bank(0);
        gl_renderer_set_hd_texture_mode(c.hd);
        gl_renderer_set_cpu_auth_dual(c.dual);
        g_netplay = c.netplay;
        g_requires = c.requires_banks;
        EXPECT_EQ(gl_renderer_select_texture_bank(c.bank), c.result) << c.name;
        EXPECT_EQ(gl_bank_selected_texture() != 0, c.result && c.bank) << c.name;
        gl_renderer_set_hd_texture_mode(0);
        gl_renderer_set_cpu_auth_dual(0);
    }
    const int asked = g_asked;
    EXPECT_EQ(gl_renderer_select_texture_bank(8), 0);
    EXPECT_EQ(g_asked, asked + 1) << "a bank without pixels keeps no texture";
}

// Mods are told banks work only with the OpenGL back end active and the renderer allowing them.
TEST_F(GlTextureBanks, SupportFollowsTheBackEndAndTheRenderersRules) {
    const struct {
        const char* name;
        int backend, hd, dual, netplay, requires_banks;
        int renderer, mods;
    } cases[] = {
        {"OpenGL back end", GR_BACKEND_OPENGL, 0, 0, 0, 0, 1, 1},
        {"software back end", GR_BACKEND_SOFTWARE, 0, 0, 0, 0, 1, 0},
        {"HD-texture mode", GR_BACKEND_OPENGL, 1, 0, 0, 0, 0, 0},
        {"dual mode", GR_BACKEND_OPENGL, 0, 1, 0, 0, 0, 0},
        {"dual mode, netplay without the need", GR_BACKEND_OPENGL, 0, 1, 1, 0, 0, 0},
        {"dual mode, netplay that needs banks", GR_BACKEND_OPENGL, 0, 1, 1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        gr_set_backend(c.backend);
        gl_renderer_set_hd_texture_mode(c.hd);
        gl_renderer_set_cpu_auth_dual(c.dual);
        g_netplay = c.netplay;
        g_requires = c.requires_banks;
        EXPECT_EQ(gl_renderer_texture_banks_supported(), c.renderer) << c.name;
        EXPECT_EQ(psx_mod_texture_banks_supported(), c.mods) << c.name;
        gl_renderer_set_hd_texture_mode(0);
        gl_renderer_set_cpu_auth_dual(0);
    }
    gr_set_backend(GR_BACKEND_SOFTWARE);
}

TEST_F(GlTextureBanks, TheLiveClutFlagFollowsTheLastSelection) {
    ASSERT_EQ(gl_renderer_select_texture_bank_live_clut(7), 1);
    EXPECT_EQ(gl_bank_live_clut(), 1);
    ASSERT_EQ(gl_renderer_select_texture_bank(7), 1);
    EXPECT_EQ(gl_bank_live_clut(), 0);
    ASSERT_EQ(gl_renderer_select_texture_bank_live_clut(7), 1);
    EXPECT_EQ(gl_renderer_select_texture_bank_live_clut(8), 0) << "refused";
    EXPECT_EQ(gl_bank_live_clut(), 0) << "a refusal clears it too";
    ASSERT_EQ(gl_renderer_select_texture_bank_live_clut(0), 1);
    EXPECT_EQ(gl_bank_live_clut(), 0);
    EXPECT_EQ(gl_bank_selected_texture(), 0u);
}

TEST_F(GlTextureBanks, ForgettingARangeDeletesItsTexturesAndDeselects) {
    ASSERT_EQ(gl_renderer_select_texture_bank(65535), 1);
    ASSERT_EQ(gl_renderer_select_texture_bank_live_clut(7), 1);
    const GLuint bank7 = gl_bank_selected_texture();
    ASSERT_NE(bank7, 0u);
    gl_renderer_forget_texture_bank_range(65535, 2);  // beyond the last bank: nothing
    gl_renderer_forget_texture_bank_range(0, 10);     // bank 0: nothing
    gl_renderer_forget_texture_bank_range(7, 0);      // empty: nothing
    EXPECT_EQ(gl_bank_selected_texture(), bank7);
    const int kept = g_asked;
    ASSERT_EQ(gl_renderer_select_texture_bank(65535), 1);
    ASSERT_EQ(gl_renderer_select_texture_bank_live_clut(7), 1);
    EXPECT_EQ(g_asked, kept) << "both banks kept their textures";
    EXPECT_EQ(gl_bank_selected_texture(), bank7);

    gl_renderer_forget_texture_bank_range(65535, 1);
    EXPECT_EQ(gl_bank_selected_texture(), bank7) << "another bank stays selected";
    EXPECT_EQ(gl_bank_live_clut(), 1);

    gl_renderer_forget_texture_bank_range(1, 7);
    EXPECT_EQ(gl_bank_selected_texture(), 0u);
    EXPECT_EQ(gl_bank_live_clut(), 0);
    const int asked = g_asked;
    ASSERT_EQ(gl_renderer_select_texture_bank(7), 1);
    EXPECT_EQ(g_asked, asked + 1) << "a forgotten bank is made again";
    ASSERT_EQ(gl_renderer_select_texture_bank(65535), 1);
    EXPECT_EQ(g_asked, asked + 2) << "and so is the last bank";
}

// A selected bank is the texel source of the following textured triangles: selecting one breaks
// the textured batch as a change of source.
TEST_F(GlTextureBanks, TexturedDrawingSeesTheSelectedBank) {
    table_->draw_textured_triangle(0, 0, 0, 0, 16, 0, 16, 0, 0, 16, 0, 16, 0, 480, 0x0102);
    table_->draw_textured_triangle(20, 0, 0, 0, 36, 0, 16, 0, 20, 16, 0, 16, 0, 480, 0x0102);
    const uint64_t source_breaks = tex_batch_break_count(0);
    ASSERT_EQ(gl_renderer_select_texture_bank(7), 1);
    table_->draw_textured_triangle(40, 0, 0, 0, 56, 0, 3, 0, 40, 16, 0, 1, 0, 480, 0x0102);
    EXPECT_EQ(tex_batch_break_count(0), source_breaks + 1);
    gl_renderer_select_texture_bank(0);
    table_->draw_textured_triangle(60, 0, 0, 0, 76, 0, 16, 0, 60, 16, 0, 16, 0, 480, 0x0102);
    EXPECT_EQ(tex_batch_break_count(0), source_breaks + 2);
    gl_flush_batches(0x7F01);
    EXPECT_EQ(glf.GetError(), GLenum(GL_NO_ERROR));
}

// A bank's texels are its own texture: drawing over the VRAM page it names packs nothing; only a
// live CLUT that was drawn over is packed (ending the batch) before the next triangle samples it.
TEST_F(GlTextureBanks, OnlyALiveClutDrawnOverIsPackedBeforeABankTriangle) {
    const struct {
        const char* name;
        int live_clut, clut_y;
        uint64_t flushes;
    } cases[] = {
        {"bank texels, page drawn over", 0, 0, 0},
        {"live CLUT drawn over", 1, 0, 1},
        {"live CLUT elsewhere", 1, 300, 0},
    };
    for (const auto& c : cases) {
        gl_flush_batches(0x7F01);
        if (c.live_clut) ASSERT_EQ(gl_renderer_select_texture_bank_live_clut(7), 1) << c.name;
        else ASSERT_EQ(gl_renderer_select_texture_bank(7), 1) << c.name;
        table_->draw_textured_triangle(0, 0, 0, 0, 16, 0, 3, 0, 0, 16, 0, 1, 0, c.clut_y, 0x0000);
        const uint64_t before = tex_batch_flush_count();
        table_->draw_textured_triangle(20, 0, 0, 0, 36, 0, 3, 0, 20, 16, 0, 1, 0, c.clut_y, 0x0000);
        EXPECT_EQ(tex_batch_flush_count() - before, c.flushes) << c.name;
    }
    gl_renderer_select_texture_bank(0);
    gl_flush_batches(0x7F01);
}

// Three overlapping semi-transparent triangles on a live-CLUT bank, each with its own CLUT row drawn
// over just before it: the row is packed (with whatever is batched) before the triangle samples it,
// and every triangle lands in the picture with its row's colour, batched or drawn alone.
TEST_F(GlTextureBanks, LiveClutRowsDrawnOverBetweenOverlappingSemiTransparentTriangles) {
    const struct {
        int x[3], y[3];
        uint16_t colour;  // the CLUT row's entries: red, green or blue of level 8
    } scene[3] = {
        {{4, 36, 4}, {4, 4, 36}, 0x0008},
        {{20, 52, 20}, {4, 4, 36}, 0x0100},
        {{12, 44, 12}, {20, 20, 52}, 0x2000},
    };
    for (int batchable : {0, 1}) {
        g_batchable = batchable;
        std::vector<uint16_t> zero(64 * 128, 0);
        table_->vram_transfer_in(0, 0, 64, 128, zero.data());
        gl_flush_batches(0x7F01);
        ASSERT_EQ(gl_renderer_select_texture_bank_live_clut(9), 1);
        for (int i = 0; i < 3; ++i) {
            const auto& t = scene[i];
            table_->set_semi_transparency(0, 0);
            table_->set_mask_bits(1, 0);  // the entries' STP bit: their texels are semi-transparent
            table_->draw_flat_rect(0, 100 + i, 16, 1, t.colour);
            table_->set_mask_bits(0, 0);
            table_->set_semi_transparency(1, 1);
            table_->draw_textured_triangle(t.x[0], t.y[0], 0, 0, t.x[1], t.y[1], 15, 0, t.x[2], t.y[2], 0, 15, 0,
                                           100 + i, 0x0000);
        }
        gl_flush_batches(0x7F01);
        std::vector<uint8_t> rgba(64 * 64 * 4);
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, g_gl.hr_fbo);
        glf.ReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
        // Additive over black: each triangle's colour where it lies, summed where they overlap.
        const struct {
            int x, y;
            uint32_t rgb;
        } points[] = {
            {8, 8, 0x400000}, {24, 8, 0x404000}, {14, 22, 0x400040}, {30, 24, 0x004040}, {40, 30, 0x000000},
        };
        for (const auto& p : points) {
            const uint8_t* px = &rgba[(size_t(p.y) * 64 + p.x) * 4];
            const uint32_t rgb = uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
            EXPECT_EQ(rgb, p.rgb) << "batchable " << batchable << " at " << p.x << "," << p.y;
        }
        gl_renderer_select_texture_bank(0);
    }
}

// Shutdown deletes the bank textures with the renderer, so a new renderer makes them again.
using GlTextureBanksLifetime = GlSessionTest;

TEST_F(GlTextureBanksLifetime, ShutdownForgetsEveryBankTexture) {
    if (!start_renderer(1)) GTEST_SKIP() << session_->error();
    GpuHostHooks hooks{};
    hooks.mod_texture_bank_pixels = provide;
    gpu_set_host_hooks(&hooks);
    EXPECT_EQ(gl_renderer_select_texture_bank_live_clut(7), 1);
    EXPECT_EQ(gl_renderer_select_texture_bank(65535), 1);
    stop_renderer();
    EXPECT_EQ(gl_bank_selected_texture(), 0u);
    EXPECT_EQ(gl_bank_live_clut(), 0);
    EXPECT_EQ(gl_renderer_select_texture_bank(7), 0) << "no renderer";
    EXPECT_EQ(gl_renderer_texture_banks_supported(), 0) << "no renderer";
    gr_set_backend(GR_BACKEND_OPENGL);
    EXPECT_EQ(psx_mod_texture_banks_supported(), 0) << "no renderer";
    gr_set_backend(GR_BACKEND_SOFTWARE);
    gpu_set_host_hooks(nullptr);
}

}  // namespace

}  // namespace gl_texture_banks_test
