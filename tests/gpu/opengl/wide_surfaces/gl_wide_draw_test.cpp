// Draws reaching a wide surface outside the queue: the direct wide copy of a line batch under each
// wide ablation level, the stencil-dirty region it leaves, and the GPU timing of wide draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/gpu/opengl/textured/gl_textured_fixture.h"
#include "gpu/opengl/drawing/gl_batch_queue.h"
#include "gpu/opengl/gl_diagnostics.h"
#include "gpu/opengl/gl_gpu_timers.h"
#include "gpu/opengl/drawing/gl_hires_window.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/presenting/gl_present_timing.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"

namespace gl_wide_draw_test {

namespace {

constexpr uint32_t kRed = 0xF80000u;  // RGB of 0x801F with accurate blending

// Scale 1: lines stay thin GL lines in the untextured batch, which never queues its wide copy.
class GlWideDraw : public GlTexturedTest<1> {
protected:
    void SetUp() override {
        GlTexturedTest<1>::SetUp();
        if (IsSkipped()) return;
        gl_wide_reset();
        gl_diagnostics_reset();
        gl_renderer_set_wide_fast(1);
        table_->wide_configure(428, 24);
        table_->wide_clear(0, 0, 512, 0x0000);
        table_->wide_set_target(0);
        ASSERT_NE(gl_wide_state().bound, 0u);
    }
    void TearDown() override {
        if (ready_) {
            gl_diagnostics_reset();
            gl_wide_reset();
        }
        GlTexturedTest<1>::TearDown();
    }

    static uint32_t wide_rgb(int x, int y) {
        uint32_t v = 0xDEADBEEF;
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, gl_wide_state().bound);
        glf.ReadPixels(x, y, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &v);
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
        return v & 0xFFFFFF;
    }
    static float flat_uniform(GLint location) {
        float v = -1.0f;
        glf.GetUniformfv(g_gl.flat_prog, location, &v);
        return v;
    }
    static GLint bound_framebuffer() {
        GLint fbo = -1;
        glf.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
        return fbo;
    }
};

// A line left of the display buffer (VRAM x -20..-5, row 10) goes into the wide surface at once,
// 24 pixels of margin to the right; the ablation levels switch parts of that path off.
TEST_F(GlWideDraw, ALineBatchIsCopiedIntoTheWideSurfaceDirectly) {
    const struct {
        int ablate;
        bool drawn, dirty;
    } cases[] = {{0, true, true}, {1, false, false}, {2, false, true}, {3, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("ablation " + std::to_string(c.ablate));
        table_->wide_clear(0, 0, 512, 0x0000);
        gl_renderer_set_ws_ablate(c.ablate);
        table_->draw_line(-20, 10, -5, 10, 0x801F);
        gl_flush_batches(0x7F01);
        EXPECT_EQ(hiw_queue_length(), 0) << "lines never wait in the queue";
        EXPECT_EQ(wide_rgb(-14 + 24, 10), c.drawn ? kRed : 0u);
        EXPECT_EQ(wide_rgb(-4 + 24, 10), 0u) << "right of the line";
        EXPECT_EQ(wide_rgb(-14 + 24, 11), 0u) << "below it";
        const GlWideSlot& s = gl_wide_state().slots[0];
        if (c.dirty) {
            // Bounding box x -20..-5, y 10, moved by the margin, with guards of 2 before and 3 after.
            EXPECT_EQ(s.sx0, -20 + 24 - 2);
            EXPECT_EQ(s.sx1, -5 + 24 + 3);
            EXPECT_EQ(s.sy0, 8);
            EXPECT_EQ(s.sy1, 13);
        } else {
            EXPECT_GE(s.sx0, s.sx1) << "nothing noted";
        }
        // The draw programs are back at their VRAM values.
        EXPECT_FLOAT_EQ(flat_uniform(g_gl_u.flat.xoff), 0.0f);
        EXPECT_FLOAT_EQ(flat_uniform(g_gl_u.flat.xhalf), 512.0f);
        EXPECT_FLOAT_EQ(flat_uniform(g_gl_u.flat.xscale), 1.0f);
        EXPECT_EQ(bound_framebuffer(), 0);
        wst_rebuild(0, 0);  // clean for the next row
    }
}

// Inside the 4:3 band the fast composite brings the line; with mask checking on nothing is dirty.
TEST_F(GlWideDraw, LinesInsideTheBandOrWithMaskCheckingLeaveTheStencilClean) {
    table_->draw_line(10, 10, 100, 10, 0x801F);
    gl_flush_batches(0x7F01);
    EXPECT_EQ(wide_rgb(10 + 24, 10), 0u);
    EXPECT_GE(gl_wide_state().slots[0].sx0, gl_wide_state().slots[0].sx1);

    table_->set_mask_bits(0, 1);
    table_->draw_line(-20, 10, -5, 10, 0x801F);
    gl_flush_batches(0x7F01);
    table_->set_mask_bits(0, 0);
    EXPECT_EQ(wide_rgb(-14 + 24, 10), kRed);
    EXPECT_GE(gl_wide_state().slots[0].sx0, gl_wide_state().slots[0].sx1);
}

// With GPU timing on, each direct wide copy and each tail pass of the queue is one timed draw of the
// frame's slot; beyond 1,024 pairs draws are only counted.
TEST_F(GlWideDraw, WideDrawsAreTimedPerPresentSlot) {
    gl_gpu_timers_create("1", "1");
    if (!g_gl_timers.on || !g_gl_timers.have_stamps) {
        gl_gpu_timers_delete();
        GTEST_SKIP() << "no timestamp queries";
    }
    gl_perf_present_reset();
    const int slot = gl_perf_present_slot();
    double ms = -1.0;
    uint64_t draws = 99;
    table_->draw_line(-20, 10, -5, 10, 0x801F);
    gl_flush_batches(0x7F01);
    table_->draw_line(10, 20, 100, 20, 0x801F);  // inside the band: not drawn, not timed
    gl_flush_batches(0x7F01);
    EXPECT_EQ(g_gl_timers.stamp_counts[slot], 2);
    table_->draw_flat_triangle(-20, 30, -4, 30, -20, 60, 0x801F);  // queued, drawn by the tail pass
    gl_flush_batches(0x7F01);
    ASSERT_EQ(hiw_queue_length(), 1);
    hiw_flush_queue();
    EXPECT_EQ(wide_rgb(-18 + 24, 32), kRed);
    EXPECT_EQ(g_gl_timers.stamp_counts[slot], 4);
    wide_timing_take(slot, &ms, &draws);
    EXPECT_EQ(draws, 2u);
    EXPECT_GE(ms, 0.0);
    EXPECT_EQ(g_gl_timers.stamp_counts[slot], 0) << "taken slots start again";

    for (int i = 0; i < 1030; ++i) {
        wide_timing_start();
        wide_timing_end();
    }
    EXPECT_EQ(g_gl_timers.stamp_counts[slot], kGpuStampQueries);
    wide_timing_take(slot, &ms, &draws);
    EXPECT_EQ(draws, 1030u) << "1,024 measured and 6 beyond";
    wide_timing_take(slot, &ms, &draws);
    EXPECT_EQ(draws, 0u);
    gl_gpu_timers_delete();
    gl_perf_present_reset();
}

TEST_F(GlWideDraw, WithoutGpuTimingNothingIsTimed) {
    ASSERT_EQ(g_gl_timers.on, 0);
    table_->draw_line(-20, 10, -5, 10, 0x801F);
    gl_flush_batches(0x7F01);
    double ms = -1.0;
    uint64_t draws = 99;
    wide_timing_take(gl_perf_present_slot(), &ms, &draws);
    EXPECT_EQ(draws, 0u);
    EXPECT_EQ(ms, 0.0);
}

TEST_F(GlWideDraw, NoWindowTargetWithoutTheWindow) {
    EXPECT_EQ(hiw_target().fbo, 0u);
    EXPECT_EQ(hiw_target().w, 0);
}

}  // namespace

}  // namespace gl_wide_draw_test
