// Wide surfaces of the OpenGL renderer: slots and their keys, the GPU limit, clears and margin
// clears, the two read-backs, the feedback copy and the stencil rebuilt over its dirty region.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/gpu/fake_widescreen.h"
#include "tests/gpu/opengl/textured/gl_textured_fixture.h"
#include "gpu/opengl/wide_surfaces/gl_backdrop.h"
#include "gpu/opengl/gl_diagnostics.h"
#include "gpu/opengl/drawing/gl_hires_window.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"
#include "gpu/software/sw_backend.h"
#include "gpu/software/sw_internal.h"
#include "gpu/widescreen/backgrounds/ws_backdrop.h"
#include "gpu/widescreen/ws_title_config.h"

namespace gl_wide_test {

namespace {

class GlWide : public GlTexturedTest<2> {
protected:
    void SetUp() override {
        GlTexturedTest<2>::SetUp();
        if (IsSkipped()) return;
        gl_wide_reset();
        gl_diagnostics_reset();
    }
    void TearDown() override {
        if (ready_) gl_wide_reset();
        gpu_ws_services_install(nullptr);
        g_gl_scale.dynres_ceiling = 0;
        g_gl_scale.gpu_dim_limit = saved_limit_;
        GlTexturedTest<2>::TearDown();
    }

    // BGRA pixels of a slot's surface, rows counted from GL's bottom row.
    static std::vector<uint32_t> surface_rows(int key, int r0, int n) {
        int w = 0, h = 0;
        const GLuint fbo = wide_fbo_for_key(key, &w, &h);
        std::vector<uint32_t> out(size_t(w) * n, 0xDEADBEEF);
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, fbo);
        glf.ReadPixels(0, r0, w, n, GL_BGRA, GL_UNSIGNED_BYTE, out.data());
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
        return out;
    }
    static uint8_t stencil_at(int key, int x, int y) {
        return gl_test_stencil_at(wide_fbo_for_key(key, nullptr, nullptr), x, y);
    }
    static const GlWideSlot& slot_for(int key) {
        for (const GlWideSlot& s : gl_wide_state().slots)
            if (s.fbo != 0 && s.key == key) return s;
        return gl_wide_state().slots[kWideSlots - 1];
    }
    int saved_limit_ = g_gl_scale.gpu_dim_limit;
};

constexpr uint32_t kRed = 0xFFF80000u;  // 0x801F with accurate blending: 31 * 8 = 248

TEST_F(GlWide, ConfiguringOffReleasesEverySurfaceAndTheSameWidthKeepsThem) {
    table_->wide_configure(428, 24);
    table_->wide_set_target(0);
    const GLuint fbo = gl_wide_state().bound;
    ASSERT_NE(fbo, 0u);
    table_->wide_configure(428, 30);
    EXPECT_EQ(gl_wide_state().slots[0].fbo, fbo);
    EXPECT_EQ(gl_wide_state().margin, 30);
    table_->wide_configure(0, 8);
    EXPECT_EQ(gl_wide_state().width, 0);
    EXPECT_EQ(gl_wide_state().margin, 0);
    EXPECT_EQ(gl_wide_state().bound, 0u);
    for (const GlWideSlot& s : gl_wide_state().slots) {
        EXPECT_EQ(s.fbo, 0u);
        EXPECT_EQ(s.key, -1);
    }
}

// The count the renderer reports is the number of recovered native-wide triangles it noted while a
// wide target was on, also when no render thread runs.
TEST_F(GlWide, RecoveredWideTrianglesAreCountedOnlyWithAWideTarget) {
    const uint64_t before = gl_renderer_wide_triangle_recovery_count();
    gl_renderer_note_wide_triangle_recovery(1);
    EXPECT_EQ(gl_renderer_wide_triangle_recovery_count(), before) << "no wide target yet";
    table_->wide_configure(428, 24);
    table_->wide_set_target(0);
    ASSERT_NE(gl_wide_state().bound, 0u);
    gl_renderer_note_wide_triangle_recovery(1);
    gl_renderer_note_wide_triangle_recovery(0);
    EXPECT_EQ(gl_renderer_wide_triangle_recovery_count(), before + 1);
}

// The limit is checked at the larger of the scale and the dynamic-resolution ceiling.
TEST_F(GlWide, SurfacesBeyondTheGpuLimitAreRefusedWithOneMessage) {
    g_gl_scale.gpu_dim_limit = 4096;
    table_->wide_configure(428, 24);
    const struct {
        int ceiling, key;
        bool made;
    } cases[] = {{8, 0, true}, {10, 320, false}, {10, 640, false}};
    testing::internal::CaptureStdout();
    for (const auto& c : cases) {
        g_gl_scale.dynres_ceiling = c.ceiling;
        EXPECT_EQ(wide_fbo_for(c.key) != 0, c.made) << c.ceiling;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "psxzorv: GL native-wide surface 4280x5120 at 10x exceeds the GPU limit 4096; presenting 4:3\n");
}

TEST_F(GlWide, AFifthDisplayBufferGetsNoSurface) {
    table_->wide_configure(428, 24);
    for (int key : {0, 320, 640, 960}) {
        table_->wide_set_target(key);
        EXPECT_NE(gl_wide_state().bound, 0u) << key;
    }
    table_->wide_set_target(100);
    EXPECT_EQ(gl_wide_state().bound, 0u);
    table_->wide_set_target(320);  // a known key keeps its surface
    EXPECT_EQ(gl_wide_state().bound, gl_wide_state().slots[1].fbo);
}

TEST_F(GlWide, AClearCoversOnlyTheRowsInsideTheSurface) {
    table_->wide_configure(400, 20);
    table_->wide_clear(0, 0, 512, 0x0000);
    table_->wide_clear(0, 500, 40, 0x801F);
    const std::vector<uint32_t> rows = surface_rows(0, 998, 26);
    const int w = 800;
    EXPECT_EQ(rows[0], 0u);                       // row 998
    EXPECT_EQ(rows[size_t(1) * w + 5], 0u);       // row 999
    EXPECT_EQ(rows[size_t(2) * w + 5], kRed);     // row 1000
    EXPECT_EQ(rows[size_t(25) * w + w - 1], kRed);  // row 1023
    EXPECT_EQ(stencil_at(0, 3, 1000) & 1, 1);
    EXPECT_EQ(stencil_at(0, 3, 999) & 1, 0);
}

TEST_F(GlWide, MarginClearsFollowTheirFlags) {
    const struct {
        const char* name;
        int margin, flags;
        bool left, right;
    } cases[] = {{"right only", 20, 2, false, true}, {"both", 20, 3, true, true}, {"no margin", 0, 3, false, false}};
    for (const auto& c : cases) {
        gl_wide_reset();
        table_->wide_configure(400, c.margin);
        table_->wide_clear(0, 0, 512, 0x0000);
        table_->wide_clear_margins(0, 10, 1, 0x801F, c.flags);
        const std::vector<uint32_t> row = surface_rows(0, 20, 1);
        EXPECT_EQ(row[0] == kRed, c.left) << c.name;
        EXPECT_EQ(row[39] == kRed, c.left) << c.name;
        EXPECT_EQ(row[40], 0u) << c.name;
        EXPECT_EQ(row[759], 0u) << c.name;
        EXPECT_EQ(row[760] == kRed, c.right) << c.name;
        EXPECT_EQ(row[799] == kRed, c.right) << c.name;
    }
}

TEST_F(GlWide, TheDisplayReadIsOpaqueAndTheDumpKeepsGlRows) {
    table_->wide_configure(400, 20);
    table_->wide_clear(0, 0, 512, 0x001F);  // red without the mask bit: alpha 0 on the surface
    table_->wide_clear(0, 0, 1, 0x8000 | (31 << 10));  // native row 0 blue
    const int w = 800;
    std::vector<uint32_t> shown(size_t(w) * 4, 0);
    EXPECT_EQ(table_->render_wide_display(shown.data(), w * 4, 0, 0, 2), w * 4);
    EXPECT_EQ(shown[0], 0xFF0000F8u);
    EXPECT_EQ(shown[size_t(2) * w], 0xFFF80000u);  // row 2: red, made opaque
    EXPECT_EQ(table_->render_wide_display(shown.data(), w * 4, 77, 0, 2), 0);  // no surface for the key

    std::vector<uint32_t> dump(size_t(w) * 100, 0);
    int dw = 0, dh = 0;
    EXPECT_EQ(table_->wide_dump_full(dump.data(), w * 100, &dw, &dh, 0), w * 100);
    EXPECT_EQ(dw, w);
    EXPECT_EQ(dh, 100);
    EXPECT_EQ(dump[0], 0xFF0000F8u);
    EXPECT_EQ(dump[size_t(2) * w], 0x00F80000u);  // alpha as drawn
    EXPECT_EQ(table_->wide_dump_full(dump.data(), w - 1, &dw, &dh, 0), 0);  // not one row fits
}

// The fast path copies the 4:3 picture of the scaled VRAM surface into the centre band between the
// margins before a read, and marks every row as drawn; the margins keep their own content.
TEST_F(GlWide, TheFastPathCopiesThePictureIntoTheCentreBand) {
    const struct {
        const char* name;
        int fast, view, width, margin;
        bool copied;
    } cases[] = {{"fast path", 1, 0, 400, 20, true},
                 {"fast path off", 0, 0, 400, 20, false},
                 {"wide view on", 1, 1, 400, 20, false},
                 {"no centre band", 1, 0, 400, 200, false}};
    constexpr uint32_t kBlue = 0xFF0000F8u;
    for (const auto& c : cases) {
        gl_wide_reset();
        gl_renderer_set_wide_fast(c.fast);
        table_->fill_rect(0, 0, 1024, 512, 0x8000 | (31 << 10));
        table_->wide_configure(c.width, c.margin);
        table_->wide_set_view(c.view, 0, 0, 0);
        table_->wide_clear(0, 0, 512, 0x801F);
        const int w = 2 * c.width;
        std::vector<uint32_t> shown(size_t(w) * 4, 0);  // two native rows at scale 2
        ASSERT_EQ(table_->render_wide_display(shown.data(), w * 4, 0, 100, 2), w * 4) << c.name;
        const int centre = 2 * c.margin + 4, last = w - 2 * c.margin - 1;
        EXPECT_EQ(shown[0], 0xFFF80000u) << c.name << ": the margin keeps its clear";
        EXPECT_EQ(shown[size_t(w) - 1], 0xFFF80000u) << c.name;
        if (c.margin * 2 < c.width) {
            EXPECT_EQ(shown[size_t(centre)] == kBlue, c.copied) << c.name;
            EXPECT_EQ(shown[size_t(3 * w) + size_t(last)] == kBlue, c.copied) << c.name;
            EXPECT_EQ(shown[size_t(last) + 1], 0xFFF80000u) << c.name;
        }
        EXPECT_EQ(slot_for(0).rows_hi - slot_for(0).rows_lo, c.copied ? 512 : 0) << c.name;
    }
    gl_renderer_set_wide_fast(1);
}

TEST_F(GlWide, FeedbackFromTheBoundSurfaceDrawsNothing) {
    table_->wide_configure(400, 20);
    table_->wide_set_target(0);
    table_->wide_clear(0, 0, 512, 0x0000);
    table_->wide_feedback_rect(0, 0, 0, 10, 10, 8, 8, 128, 128, 128, 1, -1);
    EXPECT_EQ(surface_rows(0, 20, 1)[size_t(2 * (10 + 20)) + 2], 0u);
    EXPECT_EQ(slot_for(0).sx1, 0);  // nothing drawn, nothing dirty
}

// A feedback copy drawn without mask checking leaves the stencil behind the colour: the next draw
// with mask checking rebuilds exactly the dirty region (at scale 2), from colour alpha.
TEST_F(GlWide, FeedbackCopiesAndTheStencilIsRebuiltOverItsRegion) {
    table_->wide_configure(400, 20);
    table_->wide_clear(320, 0, 512, 0x801F);  // source: red with the mask bit
    table_->wide_set_target(0);
    table_->wide_clear(0, 0, 512, 0x0000);
    table_->wide_feedback_rect(320, 330, 40, 10, 20, 8, 4, 128, 128, 128, 1, -1);
    const GlWideSlot& dst = slot_for(0);
    EXPECT_EQ(dst.sx0, 30);  // dx + margin - origin
    EXPECT_EQ(dst.sx1, 38);
    EXPECT_EQ(dst.sy0, 20);
    EXPECT_EQ(dst.sy1, 24);
    const std::vector<uint32_t> row = surface_rows(0, 2 * 21, 1);
    EXPECT_EQ(row[2 * 30], 0xFFF80000u);  // raw: the colour as it is, output alpha 1
    EXPECT_EQ(row[2 * 38], 0u);
    EXPECT_EQ(stencil_at(0, 2 * 30, 2 * 21) & 1, 0);  // not yet rebuilt

    gl_renderer_set_wide_fast(0);
    table_->set_mask_bits(0, 1);
    wide_stencil_ready();
    EXPECT_EQ(stencil_at(0, 2 * 30, 2 * 21) & 1, 1);
    EXPECT_EQ(stencil_at(0, 2 * 37 + 1, 2 * 23 + 1) & 1, 1);
    EXPECT_EQ(stencil_at(0, 2 * 38, 2 * 21) & 1, 0);
    EXPECT_EQ(dst.sx1, 0);  // the region is clean again
    table_->set_mask_bits(0, 0);
}

// A primitive noted without mask checking grows the dirty region by its bounding box (stretched
// like the flat program's x) moved by the shift, with guards of 2 before and 3 after, clamped to the
// surface (W = 400).
TEST_F(GlWide, ANotedDrawGrowsTheDirtyRegionByItsGuardedBox) {
    const struct {
        const char* name;
        float x0, y0, x1, y1;
        int shift, check_mask;
        float xscale, xcenter;
        int sx0, sy0, sx1, sy1;  // sx0 >= sx1: nothing noted
    } cases[] = {
        {"plain", 10.0f, 5.0f, 30.0f, 25.0f, 20, 0, 1.0f, 0.0f, 28, 3, 53, 28},
        {"fractions round outwards", 10.5f, 5.5f, 29.25f, 24.75f, 0, 0, 1.0f, 0.0f, 8, 3, 33, 28},
        {"mask checking", 10.0f, 5.0f, 30.0f, 25.0f, 20, 1, 1.0f, 0.0f, 0, 0, 0, 0},
        {"clamped", -50.0f, -9.0f, 420.0f, 600.0f, 0, 0, 1.0f, 0.0f, 0, 0, 400, 512},
        {"stretched about 100", 90.0f, 0.0f, 110.0f, 4.0f, 0, 0, 2.0f, 100.0f, 78, 0, 123, 7},
        // Edge stretch: the band 100..300 around 200 stays, x outside moves out twice as far.
        {"edges stretched", 50.0f, 0.0f, 350.0f, 4.0f, 0, 0, -2.0f, 200.0f, 0, 0, 400, 7},
        {"inside the edge band", 150.0f, 0.0f, 250.0f, 4.0f, 0, 0, -2.0f, 200.0f, 148, 0, 253, 7},
    };
    table_->wide_configure(400, 20);
    table_->wide_set_target(0);
    const GLuint fbo = gl_wide_state().bound;
    ASSERT_NE(fbo, 0u);
    const GlWideSlot& s = gl_wide_state().slots[0];
    for (const auto& c : cases) {
        wst_rebuild(0, 0);  // empty
        const float v[3 * 6] = {c.x0, c.y0, 0, 0, 0, 0, c.x1, c.y0, 0, 0, 0, 0, c.x0, c.y1, 0, 0, 0, 0};
        wst_note_draw(fbo, v, 3, 6, c.shift, c.check_mask, c.xscale, c.xcenter);
        if (c.sx0 >= c.sx1) {
            EXPECT_GE(s.sx0, s.sx1) << c.name;
            continue;
        }
        EXPECT_EQ(s.sx0, c.sx0) << c.name;
        EXPECT_EQ(s.sy0, c.sy0) << c.name;
        EXPECT_EQ(s.sx1, c.sx1) << c.name;
        EXPECT_EQ(s.sy1, c.sy1) << c.name;
    }
    // Regions unite; a surface that is no slot's, or no vertices, notes nothing.
    wst_rebuild(0, 0);
    const float a[6] = {10, 10, 0, 0, 0, 0}, b[6] = {100, 50, 0, 0, 0, 0};
    wst_note_draw(fbo, a, 1, 6, 0, 0, 1.0f, 0.0f);
    wst_note_draw(fbo, b, 1, 6, 0, 0, 1.0f, 0.0f);
    EXPECT_EQ(s.sx0, 8);
    EXPECT_EQ(s.sx1, 103);
    EXPECT_EQ(s.sy1, 53);
    wst_note_draw(fbo + 1000, a, 1, 6, -100, 0, 1.0f, 0.0f);
    wst_note_draw(fbo, a, 0, 6, -100, 0, 1.0f, 0.0f);
    EXPECT_EQ(s.sx0, 8);
}

// A triangle drawn without mask checking outside the band leaves its guarded box dirty; the next
// draw with mask checking at scale 2 rebuilds the stencil from colour alpha over exactly that region.
TEST_F(GlWide, ADrawnPrimitiveIsRebuiltBeforeTheNextMaskCheckedDraw) {
    gl_renderer_set_wide_fast(1);
    table_->wide_configure(428, 24);
    table_->wide_clear(0, 0, 512, 0x0000);
    table_->wide_clear(0, 200, 10, 0x8000);  // mask bit set in alpha, outside any dirty region
    table_->wide_set_target(0);
    table_->set_mask_bits(1, 0);
    table_->draw_flat_triangle(-20, 10, -4, 10, -20, 30, 0x801F);
    gl_flush_batches(0x7F01);
    hiw_flush_queue();
    const GlWideSlot& s = slot_for(0);
    EXPECT_EQ(s.sx0, -20 + 24 - 2);
    EXPECT_EQ(s.sx1, -4 + 24 + 3);
    EXPECT_EQ(s.sy0, 8);
    EXPECT_EQ(s.sy1, 33);
    // The stencil lost behind the colour everywhere.
    gl_bind_fb_redirect(GL_FRAMEBUFFER, gl_wide_state().bound);
    glf.Disable(GL_SCISSOR_TEST);
    glf.StencilMask(0xFF);
    glf.ClearStencil(0);
    glf.Clear(GL_STENCIL_BUFFER_BIT);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);

    gl_renderer_set_wide_fast(0);
    table_->set_mask_bits(0, 1);
    table_->draw_flat_triangle(-20, 100, -4, 100, -20, 120, 0x0000);
    gl_flush_batches(0x7F01);
    hiw_flush_queue();
    table_->set_mask_bits(0, 0);
    gl_renderer_set_wide_fast(1);
    EXPECT_EQ(stencil_at(0, 2 * 6 + 1, 2 * 12 + 1) & 1, 1) << "inside the triangle: rebuilt from alpha";
    EXPECT_EQ(stencil_at(0, 2 * 6 + 1, 2 * 205) & 1, 0) << "outside the region: left as it was";
    EXPECT_GE(s.sx0, s.sx1);
}

TEST_F(GlWide, AMarginsOnlyRebuildKeepsTheMiddleDirty) {
    table_->wide_configure(400, 20);
    table_->wide_set_target(0);
    // Every texel masked, every stencil bit 0: a rebuilt part shows as stencil 1.
    gl_bind_fb_redirect(GL_FRAMEBUFFER, wide_fbo_for_key(0, nullptr, nullptr));
    glf.Disable(GL_SCISSOR_TEST);
    glf.StencilMask(0xFF);
    glf.ClearStencil(0);
    glf.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glf.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glf.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    wst_add(0, 10, 5, 390, 9);
    wst_rebuild(0, 1);
    const struct {
        int x;
        uint8_t stencil;
    } probes[] = {{5, 0}, {10, 1}, {19, 1}, {20, 0}, {200, 0}, {379, 0}, {380, 1}, {389, 1}, {390, 0}};
    for (const auto& p : probes) EXPECT_EQ(stencil_at(0, 2 * p.x, 2 * 7) & 1, p.stencil) << p.x;
    EXPECT_EQ(stencil_at(0, 2 * 15, 2 * 4) & 1, 0) << "above the region";
    const GlWideSlot& s = gl_wide_state().slots[0];
    EXPECT_EQ(s.sx0, 20);
    EXPECT_EQ(s.sx1, 380);
    wst_add(0, -50, 600, 10, 700);  // clamped to nothing
    EXPECT_EQ(s.sy1, 9);
    wst_add(7, 0, 0, 10, 10);  // no such slot
}

}  // namespace

namespace {

float flat_xhalf(void) {
    float v = -1.0f;
    glf.GetUniformfv(g_gl.flat_prog, g_gl_u.flat.xhalf, &v);
    return v;
}

// Without the high-resolution window a batch drawn outside the 4:3 band goes to the queue with its
// wide surface, and the queue's tail pass draws it there; a batch inside the band is left to the
// fast composite.
TEST_F(GlWide, TheQueueDrawsTheMarginCopiesIntoTheWideSurface) {
    gl_renderer_set_wide_fast(1);
    table_->wide_configure(428, 24);
    table_->wide_clear(0, 0, 512, 0x8000);
    table_->wide_set_target(0);
    const GLuint fbo = gl_wide_state().bound;
    ASSERT_NE(fbo, 0u);
    table_->draw_flat_triangle(-20, 0, -4, 0, -20, 40, 0x801F);
    table_->draw_flat_triangle(-4, 0, -20, 40, -4, 40, 0x801F);
    gl_flush_batches(0x7F01);
    ASSERT_EQ(hiw_queue_length(), 1);
    hiw_flush_queue();
    EXPECT_EQ(hiw_queue_length(), 0);
    EXPECT_FLOAT_EQ(flat_xhalf(), 512.0f);
    const std::vector<uint32_t> row = surface_rows(0, 2 * 10, 1);
    EXPECT_EQ(row[2 * 10] & 0xFFFFFF, kRed & 0xFFFFFF) << "VRAM x -14 lands at wide x 10";
    EXPECT_EQ(row[2 * 30] & 0xFFFFFF, 0u) << "right of the triangles";

    g_ws_bd_stretch_on = 0;
    table_->draw_flat_triangle(10, 0, 100, 0, 10, 40, 0x801F);
    gl_flush_batches(0x7F01);
    g_ws_bd_stretch_on = 1;
    EXPECT_EQ(hiw_queue_length(), 0) << "inside the band the fast composite brings it";
}

// The backdrop gate of a primitive in the bound wide surface (width 428, margin 24, so the 4:3 band
// is x 0..380): which primitives the stretch takes, by the widescreen code's backdrop answer and the
// backdrop settings.
TEST_F(GlWide, TheBackdropGateTakesReportedBackdropsInsideTheBand) {
    fake_ws_install();
    table_->wide_configure(428, 24);
    table_->wide_set_target(0);
    const struct {
        const char* name;
        int backdrop, tagged, on, thresh, flat, textured, n;
        int x0, x1;
        int gate;
    } cases[] = {
        {"inside the band", 1, 0, 1, 0, 0, 1, 3, 0, 380, 1},
        {"not reported as backdrop", 0, 0, 1, 0, 0, 1, 3, 0, 380, 0},
        {"reported edges inside the band", 2, 0, 1, 0, 0, 1, 3, 0, 380, 1},
        {"reported but tagged", 1, 1, 1, 0, 0, 1, 3, 0, 380, 0},
        {"untextured inside", 1, 0, 1, 0, 0, 0, 3, 10, 300, 1},
        {"stretch off", 1, 0, 0, 0, 0, 1, 3, 0, 380, 0},
        {"reaching into the margin", 1, 0, 1, 0, 0, 1, 3, -1, 200, 0},
        {"past the band's right", 1, 0, 1, 0, 0, 1, 3, 10, 381, 0},
        {"within the threshold", 1, 0, 1, 4, 0, 1, 3, -4, 384, 1},
        {"past the threshold", 1, 0, 1, 4, 0, 1, 3, -5, 200, 0},
        {"an untextured line", 1, 0, 1, 0, 0, 0, 2, 10, 20, 0},
        {"flat backdrop, untextured", 1, 0, 1, 0, 1, 0, 3, -200, 900, 1},
        {"flat backdrop, not reported", 0, 0, 1, 0, 1, 0, 3, -200, 900, 0},
        {"flat backdrop, textured", 1, 0, 1, 0, 1, 1, 3, -200, 900, 0},
    };
    for (const auto& c : cases) {
        fake_ws().in_backdrop = c.backdrop;
        fake_ws().prim_tagged = c.tagged;
        g_ws_bd_stretch_on = c.on;
        g_ws_bd_phase_thresh = c.thresh;
        gpu_ws_set_nw_flat_backdrop(c.flat);
        const int xs[3] = {c.x0, c.x1, c.x0};
        EXPECT_EQ(bd_prim_gate(xs, c.n, c.textured), c.gate) << c.name;
    }
    g_ws_bd_stretch_on = 1;
    g_ws_bd_phase_thresh = 0;
    gpu_ws_set_nw_flat_backdrop(0);
    fake_ws().prim_tagged = 0;
    table_->wide_disable_target();
    const int xs[3] = {0, 10, 0};
    fake_ws().in_backdrop = 1;
    EXPECT_EQ(bd_prim_gate(xs, 3, 1), 0) << "no wide target";
    table_->wide_set_target(0);
    // Phase mode takes the backdrop answer as it stands, wherever the primitive lies.
    const int wide_xs[3] = {-200, 900, -200};
    g_ws_bd_phase_mode = 1;
    for (int phase : {0, 1, 2}) {
        fake_ws().in_backdrop = phase;
        EXPECT_EQ(bd_prim_gate(wide_xs, 3, 1), phase) << "phase mode, phase " << phase;
    }
    g_ws_bd_phase_mode = 0;
}

// The stretch of a gate: automatic (wide width over the band), by percentage, negated for the edge
// stretch, about the band's centre.
TEST_F(GlWide, TheBackdropStretchScalesAboutTheBandsCentre) {
    table_->wide_configure(428, 24);
    table_->wide_set_target(0);
    const struct {
        int gate, pct, edge_pct;
        float scale, centre;
    } cases[] = {{0, 0, 0, 1.0f, 0.0f},          {1, 0, 0, 428.0f / 380.0f, 190.0f}, {1, 150, 0, 1.5f, 190.0f},
                 {2, 0, 0, -428.0f / 380.0f, 190.0f}, {2, 150, 0, -1.5f, 190.0f},   {2, 150, 125, -1.25f, 190.0f},
                 {1, 100, 0, 1.0f, 190.0f},       {3, 0, 0, 1.0f, 0.0f}};
    for (const auto& c : cases) {
        g_ws_bd_stretch_pct = c.pct;
        g_ws_tex_edge_pct = c.edge_pct;
        const GlBackdropStretch s = bd_stretch(c.gate);
        EXPECT_FLOAT_EQ(s.scale, c.scale) << c.gate << " " << c.pct << " " << c.edge_pct;
        EXPECT_FLOAT_EQ(s.centre, c.centre) << c.gate << " " << c.pct << " " << c.edge_pct;
    }
    g_ws_bd_stretch_pct = 0;
    g_ws_tex_edge_pct = 0;
    g_ws_bd_stretch_on = 0;
    EXPECT_FLOAT_EQ(bd_stretch(1).scale, 1.0f) << "stretch off";
    g_ws_bd_stretch_on = 1;
}

// A triangle inside the band that the widescreen code reports as backdrop is copied into the wide
// surface stretched across it, to the columns the software renderer stretches it to: its left edge
// at x 0 lands at the surface's left edge, in the margin the unstretched copy never reaches. An
// unreported one is left to the fast composite of the band, as the software picture keeps it in place.
TEST_F(GlWide, AReportedBackdropTriangleIsStretchedIntoTheMarginAsInSoftware) {
    const struct {
        int stretch_on, backdrop;
        bool stretched;
    } cases[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stretch " << c.stretch_on << ", backdrop " << c.backdrop);
        fake_ws_install();
        fake_ws().in_backdrop = c.backdrop;
        gl_wide_reset();
        g_ws_bd_stretch_on = c.stretch_on;
        sw_wide_configure(428, 24);
        sw_wide_set_target(0);
        const bool sw_stretched = sw_wide_stretches();
        const int left = 24 + (sw_stretched ? sw_wide_stretch_x(0) : 0);
        const int right = 24 + (sw_stretched ? sw_wide_stretch_x(20) : 20);
        sw_wide_configure(0, 0);
        EXPECT_EQ(sw_stretched, c.stretched) << "software";
        table_->wide_configure(428, 24);
        table_->wide_clear(0, 0, 512, 0x8000);
        table_->wide_set_target(0);
        table_->draw_flat_triangle(0, 0, 20, 0, 0, 40, 0x801F);
        gl_flush_batches(0x7F01);
        hiw_flush_queue();
        // Scale 2: row 4 is native row 2, where the triangle spans nearly its whole width.
        const std::vector<uint32_t> row = surface_rows(0, 2 * 2, 1);
        const auto red = [&](int x) { return (row[2 * x] & 0xFFFFFF) == (kRed & 0xFFFFFF); };
        if (c.stretched) {
            EXPECT_TRUE(red(left)) << "left edge at wide x " << left;
            EXPECT_TRUE(red(right - 2)) << "inside the right edge at wide x " << right - 2;
            EXPECT_FALSE(red(right + 1)) << "past the right edge at wide x " << right + 1;
        } else {
            EXPECT_FALSE(red(left + 2)) << "inside the band the fast composite brings it";
        }
        EXPECT_EQ(red(2), c.stretched) << "wide x 2, in the margin";
        EXPECT_FLOAT_EQ(flat_xhalf(), 512.0f);
    }
    g_ws_bd_stretch_on = 1;
}

// An entry without a wide surface is only dropped, with the draw uniforms back at their VRAM values.
TEST_F(GlWide, AFlushOfEntriesWithoutAWideSurfaceOnlyResets) {
    const float v[3 * kFlatFloats] = {};
    ASSERT_NE(hiw_enqueue(2, v, 3, kFlatFloats), nullptr);
    hiw_flush_queue();
    EXPECT_EQ(hiw_queue_length(), 0);
    EXPECT_FLOAT_EQ(flat_xhalf(), 512.0f);
}

}  // namespace

}  // namespace gl_wide_test
