// The OpenGL high-resolution window: tiles made, merged and refused; batches replayed into the tiles
// they overlap; clears inside the tiles; the present reading a tile; and the queue's wide copies.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/gpu/opengl/textured/gl_textured_fixture.h"
#include "gpu/opengl/drawing/gl_hires_window.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/interpolation/gl_interp_history.h"
#include "gpu/opengl/interpolation/gl_interpolation.h"
#include "gpu/opengl/drawing/gl_mask_stencils.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/presenting/gl_readback.h"
#include "gpu/opengl/postfx/gl_postfx.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"
#include "support/scratch_dir.h"

namespace gl_hires_window_test {

namespace {

constexpr uint16_t kRed555 = 0x801F;
constexpr uint32_t kRed = 0xF80000u;  // RGB of 0x801F with accurate blending
constexpr uint32_t kBlue = 0xF8u;

// A renderer at scale 2 with the window forced on: VRAM stays at 1x and the tiles hold 2x.
class GlHiresWindow : public GlTexturedTest<2> {
protected:
    static void SetUpTestSuite() {
        setenv("PSX_GL_HIRES_WINDOW", "1", 1);
        GlTexturedTest<2>::SetUpTestSuite();
        unsetenv("PSX_GL_HIRES_WINDOW");
    }
    void SetUp() override {
        GlTexturedTest<2>::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(g_gl_scale.hires_window, 1);
        hiw_flush_queue();
        hiw_release_tiles();
    }
    void TearDown() override {
        if (ready_) {
            postfx_reset();
            hiw_flush_queue();
            hiw_release_tiles();
        }
        g_gl_scale.gpu_dim_limit = saved_limit_;
        g_gl_scale.vram_budget_bytes = saved_budget_;
        GlTexturedTest<2>::TearDown();
    }

    // RGB of a tile at its own output pixel (x, y); the alpha (mask bit) is read by tile_alpha.
    static uint32_t tile_pixel(const HiwTile* t, int x, int y) { return tile_bgra(t, x, y) & 0xFFFFFF; }
    static uint32_t tile_alpha(const HiwTile* t, int x, int y) { return tile_bgra(t, x, y) >> 24; }
    static uint32_t tile_bgra(const HiwTile* t, int x, int y) {
        uint32_t v = 0xDEADBEEF;
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, t->fbo);
        glf.ReadPixels(x, y, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &v);
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
        return v;
    }
    static uint8_t tile_stencil(const HiwTile* t, int x, int y) {
        uint8_t v = 0xEE;
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, t->fbo);
        glf.PixelStorei(GL_PACK_ALIGNMENT, 1);
        glf.ReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &v);
        glf.PixelStorei(GL_PACK_ALIGNMENT, 4);
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
        return v;
    }
    // Two triangles covering [x0, x1) x [y0, y1).
    static void quad(int x0, int y0, int x1, int y1, uint16_t c) {
        table_->draw_flat_triangle(x0, y0, x1, y0, x0, y1, c);
        table_->draw_flat_triangle(x1, y0, x0, y1, x1, y1, c);
    }
    int saved_limit_ = g_gl_scale.gpu_dim_limit;
    uint64_t saved_budget_ = g_gl_scale.vram_budget_bytes;
};

TEST_F(GlHiresWindow, InitMadeTheWindowTarget) {
    const HiwTarget& t = hiw_target();
    ASSERT_NE(t.fbo, 0u);
    EXPECT_EQ(t.w, 64);
    EXPECT_EQ(t.h, 64);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, t.fbo);
    EXPECT_EQ(glf.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
}

TEST_F(GlHiresWindow, RangesAreAlignedTo64ColumnsAndReused) {
    const struct {
        int first, end, x0, x1;
    } rows[] = {{100, 300, 64, 320}, {1000, 1100, 960, 1024}, {0, 64, 0, 64}};
    for (const auto& r : rows) {
        hiw_release_tiles();
        const HiwTile* t = hiw_ensure(r.first, r.end);
        ASSERT_NE(t, nullptr) << r.first;
        EXPECT_EQ(t->x0, r.x0) << r.first;
        EXPECT_EQ(t->x1, r.x1) << r.first;
    }
    hiw_release_tiles();
    const HiwTile* t = hiw_ensure(100, 300);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(hiw_ensure(128, 256), t) << "a range inside a tile reuses it";
    EXPECT_EQ(hiw_tiles_made(), 1u);
    EXPECT_EQ(hiw_ensure(300, 100), nullptr) << "empty range";
}

TEST_F(GlHiresWindow, ANewRangeMergesTheTilesWhenItCan) {
    ASSERT_NE(hiw_ensure(0, 64), nullptr);
    ASSERT_NE(hiw_ensure(256, 320), nullptr);
    EXPECT_EQ(hiw_tile_count(), 1) << "both ranges merged into one tile";
    EXPECT_EQ(hiw_tile(0)->x0, 0);
    EXPECT_EQ(hiw_tile(0)->x1, 320);
}

TEST_F(GlHiresWindow, FourTilesAndNoRoomRefuseANewRangeWithOneMessage) {
    g_gl_scale.gpu_dim_limit = 256;  // 128 columns at 2x; 512 rows x 2 does not fit
    testing::internal::CaptureStdout();
    EXPECT_EQ(hiw_ensure(0, 64), nullptr);
    EXPECT_EQ(hiw_ensure(512, 576), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string line = "psxzorv: GL high-resolution window [0,64) at 2x does not fit beside 0 tiles";
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(out.find("does not fit", out.find(line) + line.size()), std::string::npos) << "logged once";

    g_gl_scale.gpu_dim_limit = 1024;  // at most 512 columns at 2x
    for (int x : {0, 128, 256, 384}) ASSERT_NE(hiw_alloc_tile(x, x + 64, 0), nullptr);
    ASSERT_EQ(hiw_tile_count(), 4);
    EXPECT_EQ(hiw_ensure(768, 832), nullptr) << "merging all is too wide and a fifth tile is refused";
    EXPECT_EQ(hiw_tile_count(), 4);
}

// A new tile starts from the 1x VRAM picture and keeps what the tiles it replaces drew at 2x.
TEST_F(GlHiresWindow, ANewTileKeepsTheDrawingOfTheTilesItReplaces) {
    table_->fill_rect(0, 0, 1024, 512, 0x8000 | (31 << 10));  // blue, before any tile
    const HiwTile* a = hiw_ensure(0, 64);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(tile_pixel(a, 10, 10), kBlue) << "filled from the 1x surface";
    quad(0, 0, 64, 64, kRed555);
    gl_flush_batches(0x7F01);
    hiw_flush_queue();
    EXPECT_EQ(tile_pixel(a, 10, 10), kRed);
    const HiwTile* b = hiw_ensure(0, 200);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(hiw_tile_count(), 1);
    EXPECT_EQ(tile_pixel(b, 10, 10), kRed) << "the merged tile keeps the high-resolution drawing";
    EXPECT_EQ(tile_pixel(b, 300, 10), kBlue);
}

// Entries reach only the tiles their drawing area overlaps; a tile the area misses stays untouched.
TEST_F(GlHiresWindow, BatchesAreReplayedIntoTheTilesTheirAreaOverlaps) {
    g_gl_scale.gpu_dim_limit = 1024;  // keeps the two ranges apart
    const HiwTile* left = hiw_alloc_tile(0, 256, 0);
    ASSERT_NE(left, nullptr);
    const HiwTile* right = hiw_alloc_tile(512, 768, 0);
    ASSERT_NE(right, nullptr);
    const GLuint left_fbo = hiw_tile(0)->fbo;
    table_->set_draw_area(0, 0, 255, 511);
    quad(0, 0, 1024, 100, kRed555);
    gl_flush_batches(0x7F01);
    EXPECT_EQ(hiw_queue_length(), 1);
    EXPECT_EQ(tile_pixel(hiw_tile(0), 2 * 100, 2 * 50), 0u) << "queued, not drawn yet";
    hiw_flush_queue();
    EXPECT_EQ(hiw_queue_length(), 0);
    ASSERT_EQ(hiw_tile(0)->fbo, left_fbo);
    EXPECT_EQ(tile_pixel(hiw_tile(0), 2 * 100, 2 * 50), kRed);
    EXPECT_EQ(tile_pixel(hiw_tile(0), 2 * 100 + 1, 2 * 50 + 1), kRed) << "drawn at 2x, not stretched";
    EXPECT_EQ(tile_pixel(hiw_tile(1), 2 * 10, 2 * 50), 0u) << "outside the drawing area";
    EXPECT_EQ(tile_pixel(hiw_tile(0), 2 * 100, 2 * 150), 0u) << "below the triangles";

    table_->set_draw_area(768, 0, 1023, 511);
    quad(768, 0, 1024, 100, kRed555);
    gl_flush_batches(0x7F01);
    EXPECT_EQ(hiw_queue_length(), 0) << "an area beside every tile is not queued";
}

// A clear of height 0 neither clears nor replays; a clear paints colour with alpha 0 and stencil 0.
TEST_F(GlHiresWindow, ClearsReachTheTilesAfterTheQueue) {
    const HiwTile* t = hiw_ensure(0, 128);
    ASSERT_NE(t, nullptr);
    table_->set_mask_bits(1, 0);
    quad(0, 0, 128, 64, kRed555);
    gl_flush_batches(0x7F01);
    ASSERT_EQ(hiw_queue_length(), 1);
    hiw_clear_rect(0, 0, 64, 0, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(hiw_queue_length(), 1) << "nothing flushed";
    hiw_clear_rect(16, 8, 16, 8, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(hiw_queue_length(), 0);
    EXPECT_EQ(tile_pixel(t, 2 * 20, 2 * 10), 0x00FF00u);
    EXPECT_EQ(tile_alpha(t, 2 * 20, 2 * 10), 0u);
    EXPECT_EQ(tile_stencil(t, 2 * 20, 2 * 10) & 1, 0);
    EXPECT_EQ(tile_pixel(t, 2 * 40, 2 * 10), kRed) << "the queued draw landed first";
    EXPECT_EQ(tile_alpha(t, 2 * 40, 2 * 10), 255u) << "set-mask drew the mask bit";
    EXPECT_EQ(tile_stencil(t, 2 * 40, 2 * 10) & 1, 1);
    table_->set_mask_bits(0, 0);
}

// The present makes the tile of the displayed columns and shows it.
TEST_F(GlHiresWindow, ThePresentReadsTheDisplayedColumnsFromATile) {
    quad(0, 0, 320, 240, kRed555);
    ASSERT_EQ(gl_renderer_present_vram(0, 0, 320, 240, 0, 1), 1);
    ASSERT_EQ(hiw_tile_count(), 1);
    EXPECT_EQ(hiw_tile(0)->x0, 0);
    EXPECT_EQ(hiw_tile(0)->x1, 320);
    EXPECT_EQ(tile_pixel(hiw_tile(0), 2 * 100, 2 * 100), kRed) << "the tile was filled from the 1x surface";
    quad(0, 0, 320, 240, 0x8000 | (31 << 10));
    ASSERT_EQ(gl_renderer_present_vram(0, 0, 320, 240, 0, 1), 1);
    EXPECT_EQ(tile_pixel(hiw_tile(0), 2 * 100, 2 * 100), kBlue) << "later draws reach the tile by the queue";
    GlScaleInfo info{};
    ASSERT_NE(gl_renderer_scale_info(&info), 0);
    EXPECT_EQ(info.hires_window, 1);
    EXPECT_EQ(info.surface_scale, 1);
    EXPECT_EQ(info.tile_x0, 0);
    EXPECT_EQ(info.tile_width, 320);
    EXPECT_EQ(info.tile_out_width, 640);
    EXPECT_EQ(info.tile_height, 1024);
    EXPECT_EQ(info.tile_count, 1);
    EXPECT_EQ(info.tile_allocations, 1);
    EXPECT_EQ(info.tiles_mib, 5);  // 320 x 4 x 4096 bytes
}

// A tile noted as the present's source gives the post effects its stencil: a preset showing the
// mask is white where the tile's stencil holds value 2.
TEST_F(GlHiresWindow, ATileNotedAsTheSourceGivesThePostEffectsItsStencil) {
    testsupport::ScopedEnv no_env_shader("PSX_POST_SHADER", nullptr);
    testsupport::ScratchDir dir("hiw_mask");
    std::ofstream(dir.file("m.glsl")) << "void main() { o = vec4(vec3(texture(u_m, v_uv).r), 1.0); }\n";
    std::ofstream(dir.file("m.pfx")) << "pfx 1\npass m\n shader m.glsl\n input u_m mask\n";
    postfx_reset();
    gl_renderer_set_post_shader(dir.file("m.pfx").c_str());
    ASSERT_EQ(pfx_mask_wanted(), 1);
    const HiwTile* t = hiw_ensure(0, 128);
    ASSERT_NE(t, nullptr);
    // Stencil value 2 over the tile's first 64 output columns: VRAM columns 0..31.
    gl_bind_fb_redirect(GL_FRAMEBUFFER, t->fbo);
    glf.StencilMask(0xFF);
    glf.ClearStencil(0);
    glf.Clear(GL_STENCIL_BUFFER_BIT);
    glf.Enable(GL_SCISSOR_TEST);
    glf.Scissor(0, 0, 64, 1024);
    glf.ClearStencil(2);
    glf.Clear(GL_STENCIL_BUFFER_BIT);
    glf.Disable(GL_SCISSOR_TEST);
    glf.ClearStencil(0);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    glf.ClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glf.Clear(GL_COLOR_BUFFER_BIT);
    g_gl_ctx.cap_stencil = g_gl_ctx.cap_blend = 0xFF;
    // VRAM columns 0..63 of the tile shown across the 64-pixel window.
    postfx_note_source(t->fbo, t->tex, 0, 0, 64, 64, t->x1 - t->x0, 512);
    postfx_present(1, 1, 0, 0, 64, 64);
    uint8_t left[4] = {}, right[4] = {};
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    glf.ReadPixels(8, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, left);
    glf.ReadPixels(56, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, right);
    EXPECT_EQ(left[0], 255) << "marked in the tile";
    EXPECT_EQ(right[0], 0) << "unmarked";
}

// Uploads and copies land at 1x and are brought into the tiles with their mask bits.
TEST_F(GlHiresWindow, UploadsAndCopiesReachTheTiles) {
    const HiwTile* t = hiw_ensure(0, 128);
    ASSERT_NE(t, nullptr);
    std::vector<uint16_t> block(16 * 16, kRed555);
    table_->vram_transfer_in(8, 8, 16, 16, block.data());
    gl_flush_batches(0x7F01);
    flush_cpu_upload();
    EXPECT_EQ(tile_pixel(t, 2 * 10, 2 * 10), kRed);
    EXPECT_EQ(tile_pixel(t, 2 * 10 + 1, 2 * 23 + 1), kRed);
    EXPECT_EQ(tile_stencil(t, 2 * 10, 2 * 10) & 1, 1);
    EXPECT_EQ(tile_pixel(t, 2 * 30, 2 * 10), 0u);
    table_->copy_rect(8, 8, 64, 40, 16, 16);
    EXPECT_EQ(tile_pixel(t, 2 * 70, 2 * 50), kRed);
    EXPECT_EQ(tile_stencil(t, 2 * 70, 2 * 50) & 1, 1);
}

// BGRA of a block of tile pixels, native rectangle (x, y, w, h) at scale 2.
std::vector<uint32_t> tile_block(const HiwTile* t, int x, int y, int w, int h) {
    std::vector<uint32_t> out(size_t(4) * w * h, 0xDEADBEEF);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, t->fbo);
    glf.ReadPixels(2 * (x - t->x0), 2 * y, 2 * w, 2 * h, GL_BGRA, GL_UNSIGNED_BYTE, out.data());
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    return out;
}

// A copy inside the window keeps the detail drawn at full scale: the destination equals the source
// pixel for pixel at 2x, also in strips narrowed by the GPU limit and with overlapping columns copied
// right to left.
TEST_F(GlHiresWindow, CopiesCarryTheTilesFullScaleDetail) {
    const struct {
        const char* name;
        int limit;
        int sx, sy, dx, dy, w, h;
    } cases[] = {
        {"one strip", 0, 0, 0, 20, 100, 40, 16},
        {"strips of 64 columns", 128, 0, 0, 10, 200, 100, 16},
        {"overlapping to the right", 128, 0, 300, 10, 300, 100, 16},
        {"overlapping to the left", 128, 10, 400, 0, 400, 100, 16},
    };
    for (const auto& c : cases) {
        hiw_flush_queue();
        hiw_release_tiles();
        g_gl_scale.gpu_dim_limit = 0;
        const HiwTile* t = hiw_ensure(0, 128);
        ASSERT_NE(t, nullptr) << c.name;
        g_gl_scale.gpu_dim_limit = c.limit;
        // Slanted edges: their 2x staircase differs from any 1x picture stretched.
        table_->draw_flat_triangle(c.sx, c.sy, c.sx + c.w, c.sy + 3, c.sx + 1, c.sy + c.h, kRed555);
        table_->draw_flat_triangle(c.sx + 5, c.sy + c.h, c.sx + c.w, c.sy + 1, c.sx + c.w, c.sy + c.h, 0x7C00);
        gl_flush_batches(0x7F01);
        hiw_flush_queue();
        const std::vector<uint32_t> before = tile_block(t, c.sx, c.sy, c.w, c.h);
        table_->copy_rect(c.sx, c.sy, c.dx, c.dy, c.w, c.h);
        EXPECT_TRUE(tile_block(t, c.dx, c.dy, c.w, c.h) == before) << c.name;
    }
}

// Columns whose source lies outside every tile come from the 1x picture, stretched.
TEST_F(GlHiresWindow, CopiesFromOutsideTheTilesUseThe1xSource) {
    const HiwTile* t = hiw_ensure(0, 128);
    ASSERT_NE(t, nullptr);
    std::vector<uint16_t> block(8 * 8, kRed555);
    table_->vram_transfer_in(300, 8, 8, 8, block.data());
    table_->copy_rect(296, 8, 20, 100, 16, 8);  // four black columns, then the red block
    EXPECT_EQ(tile_pixel(t, 2 * 21, 2 * 101), 0u);
    EXPECT_EQ(tile_pixel(t, 2 * 24, 2 * 100), kRed);
    EXPECT_EQ(tile_pixel(t, 2 * 31 + 1, 2 * 107 + 1), kRed);
    EXPECT_EQ(tile_alpha(t, 2 * 24, 2 * 100), 255u);
    EXPECT_EQ(tile_stencil(t, 2 * 24, 2 * 100) & 1, 1);
    EXPECT_EQ(tile_stencil(t, 2 * 21, 2 * 101) & 1, 0);
}

// A source that runs past the last row wraps to row 0: both parts arrive, read from the 1x picture.
TEST_F(GlHiresWindow, CopiesOfASourceWrappingPastTheLastRow) {
    const HiwTile* t = hiw_ensure(0, 128);
    ASSERT_NE(t, nullptr);
    std::vector<uint16_t> red(8 * 4, kRed555), blue(8 * 4, 0x7C00 | 0x8000);
    table_->vram_transfer_in(8, 508, 8, 4, red.data());
    table_->vram_transfer_in(8, 0, 8, 4, blue.data());
    table_->copy_rect(8, 508, 40, 100, 8, 8);
    for (int y = 100; y < 108; ++y) {
        const uint32_t want = y < 104 ? kRed : kBlue;
        EXPECT_EQ(tile_pixel(t, 2 * 41, 2 * y), want) << "row " << y;
        EXPECT_EQ(tile_pixel(t, 2 * 47 + 1, 2 * y + 1), want) << "row " << y;
    }
}

// With mask checking, copied pixels do not overwrite tile pixels holding the mask bit.
TEST_F(GlHiresWindow, CopiesIntoTheTilesHonourMaskChecking) {
    const HiwTile* t = hiw_ensure(0, 128);
    ASSERT_NE(t, nullptr);
    std::vector<uint16_t> red(8 * 8, kRed555), blue(8 * 8, 0x7C00 | 0x8000);
    table_->vram_transfer_in(300, 8, 8, 8, red.data());
    table_->vram_transfer_in(40, 8, 8, 8, blue.data());
    table_->set_mask_bits(0, 1);
    table_->copy_rect(300, 8, 36, 8, 8, 8);
    table_->set_mask_bits(0, 0);
    EXPECT_EQ(tile_pixel(t, 2 * 37, 2 * 9), kRed) << "an unmasked pixel is written";
    EXPECT_EQ(tile_pixel(t, 2 * 41, 2 * 9), kBlue) << "a masked pixel is kept";
}

// The fast wide composite takes the centre band from the tile of its columns, or from the 1x surface
// when no tile can be had.
TEST_F(GlHiresWindow, TheWideCompositeReadsTheTileOfItsColumns) {
    gl_wide_reset();
    gl_renderer_set_wide_fast(1);
    table_->fill_rect(0, 0, 1024, 512, 0x8000 | (31 << 10));  // blue at 1x
    table_->wide_configure(400, 40);
    table_->wide_clear(0, 0, 512, 0x8000);
    ASSERT_NE(hiw_ensure(0, 320), nullptr);
    hiw_clear_rect(0, 0, 320, 512, 0.0f, 1.0f, 0.0f);  // green in the tile only
    const int w = 2 * 400;
    std::vector<uint32_t> shown(size_t(w) * 2, 0);
    ASSERT_EQ(table_->render_wide_display(shown.data(), w * 4, 0, 100, 1), w * 2);
    EXPECT_EQ(shown[2 * 40 + 10] & 0xFFFFFF, 0x00FF00u) << "the centre comes from the tile";
    EXPECT_EQ(shown[10] & 0xFFFFFF, 0u) << "the margin keeps its clear";

    gl_wide_reset();
    hiw_release_tiles();
    g_gl_scale.vram_budget_bytes = 1 << 20;  // no tile fits
    testing::internal::CaptureStdout();
    table_->wide_configure(400, 40);
    table_->wide_clear(0, 0, 512, 0x8000);
    ASSERT_EQ(table_->render_wide_display(shown.data(), w * 4, 0, 100, 1), w * 2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(hiw_tile_count(), 0);
    EXPECT_EQ(shown[2 * 40 + 10] & 0xFFFFFF, kBlue) << "the centre comes from the 1x surface";
    gl_wide_reset();
}

// With the post-effect mask wanted, replayed entries mark stencil bit 2 under additive drawing and
// clear it under opaque 2D drawing, as the VRAM surface does.
TEST_F(GlHiresWindow, ReplayedEntriesMarkAndClearTheBloomSource) {
    postfx_reset();
    gl_renderer_set_bloom(1.0f);
    const HiwTile* t = hiw_ensure(0, 256);
    ASSERT_NE(t, nullptr);
    table_->set_semi_transparency(1, 1);
    quad(100, 100, 132, 132, kRed555);
    gl_flush_batches(0x7F01);
    hiw_flush_queue();
    EXPECT_EQ(tile_stencil(t, 2 * 110, 2 * 110) & 2, 2) << "additive drawing marks";
    EXPECT_EQ(tile_stencil(t, 2 * 150, 2 * 110) & 2, 0);
    table_->set_semi_transparency(0, 0);
    quad(100, 100, 120, 132, kRed555);
    gl_flush_batches(0x7F01);
    hiw_flush_queue();
    EXPECT_EQ(tile_stencil(t, 2 * 110, 2 * 110) & 2, 0) << "opaque 2D drawing clears the mark";
    EXPECT_EQ(tile_stencil(t, 2 * 125, 2 * 110) & 2, 2);
    postfx_reset();
}

// A mask-stencil rebuild covers the dirty rectangle inside every tile too.
TEST_F(GlHiresWindow, TheMaskStencilRebuildReachesTheTiles) {
    const HiwTile* t = hiw_ensure(0, 256);
    ASSERT_NE(t, nullptr);
    table_->set_mask_bits(1, 0);
    quad(100, 100, 132, 132, kRed555);
    table_->set_mask_bits(0, 0);
    gl_flush_batches(0x7F01);
    hiw_flush_queue();
    ASSERT_EQ(tile_alpha(t, 2 * 110, 2 * 110), 255u);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, t->fbo);
    glf.Disable(GL_SCISSOR_TEST);
    glf.StencilMask(0xFF);
    glf.ClearStencil(0);
    glf.Clear(GL_STENCIL_BUFFER_BIT);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    ASSERT_EQ(tile_stencil(t, 2 * 110, 2 * 110), 0);
    g_gl_coh.mask_stencil_current = 0;
    rebuild_mask_stencils();
    EXPECT_EQ(tile_stencil(t, 2 * 110, 2 * 110) & 1, 1);
    EXPECT_EQ(tile_stencil(t, 2 * 150, 2 * 110) & 1, 0);
}

// Scale 4 with the window forced on and interpolation enabled.
class GlHiresWindowInterp : public GlTexturedTest<4> {
protected:
    static void SetUpTestSuite() {
        setenv("PSX_GL_HIRES_WINDOW", "1", 1);
        GlTexturedTest<4>::SetUpTestSuite();
        unsetenv("PSX_GL_HIRES_WINDOW");
    }
    void SetUp() override {
        GlTexturedTest<4>::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(g_gl_scale.hires_window, 1);
        hiw_flush_queue();
        hiw_release_tiles();
        gl_interpolation_reset();
        interp_history_reset();
        gl_renderer_set_interpolation(1, 0, 60.0, 60.0, 30.0);
    }
    void TearDown() override {
        if (ready_) {
            gl_renderer_set_interpolation(0, 0, 60.0, 0.0, 0.0);
            gl_interpolation_reset();
            interp_history_reset();
            hiw_flush_queue();
            hiw_release_tiles();
        }
        GlTexturedTest<4>::TearDown();
    }
};

// The capture reads the displayed columns from their tile at the tile's scale: a display starting
// 16 columns into its tile shows red on its left half and green on its right, blue left of it.
TEST_F(GlHiresWindowInterp, TheCaptureReadsTheTileOfTheDisplayedColumns) {
    table_->fill_rect(320, 0, 16, 240, 31 << 10);
    table_->fill_rect(336, 0, 160, 240, 31);
    table_->fill_rect(496, 0, 160, 240, 31 << 5);
    const uint64_t captures = interp_history_diag().frames_captured;
    ASSERT_EQ(gl_renderer_present_vram(336, 0, 320, 240, 0, 1), 1);
    ASSERT_EQ(interp_history_diag().frames_captured, captures + 1);
    ASSERT_EQ(hiw_tile_count(), 1);
    EXPECT_EQ(hiw_tile(0)->x0, 320);
    // The capture is the 4:3 rectangle of the 64 x 64 window; the hold picture is that capture.
    ASSERT_EQ(g_gl.hold_w, 64);
    ASSERT_EQ(g_gl.hold_h, 48);
    GLuint fbo = 0;
    ASSERT_EQ(make_fbo(&fbo, g_gl.hold_pic, 0), 1);
    uint8_t left[4] = {}, right[4] = {};
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, fbo);
    glf.ReadPixels(1, 24, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, left);
    glf.ReadPixels(60, 24, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, right);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    glf.DeleteFramebuffers(1, &fbo);
    EXPECT_EQ(left[0], 248);
    EXPECT_EQ(left[2], 0) << "nothing left of the display";
    EXPECT_EQ(right[1], 248);
    EXPECT_EQ(right[0], 0);
}

}  // namespace

}  // namespace gl_hires_window_test
