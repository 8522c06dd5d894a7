// The present step's copies of the real picture for depth reprojection: after a planned real frame
// the copy not used last takes the newer capture's displayed rows at the surface scale, the two
// copies alternate, a new size remakes a copy and skips the next cost samples, a wide frame's copy
// is its wide target's with the 4:3 picture over the centre in the fast wide composite, and
// primitive replay keeps no copy.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gpu/opengl/framegen/fg_capture.h"
#include "gpu/opengl/framegen/fg_pacing.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/framegen/reprojection/fg_reprojection.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"
#include "tests/gpu/opengl/textured/gl_textured_fixture.h"

namespace fg_picture_keep_test {

namespace {

constexpr int kScale = 2;

class FgPictureKeep : public GlTexturedTest<kScale> {
protected:
    void SetUp() override {
        GlTexturedTest<kScale>::SetUp();
        if (IsSkipped()) return;
        fg_pacing_reset();
        gl_renderer_set_frame_generation(1);
        gl_renderer_set_frame_generation_method(1);
        rp_free();
    }
    void TearDown() override {
        if (ready_) {
            rp_free();
            glb_wide_configure(0, 0);
            gl_renderer_set_wide_fast(1);
            gl_renderer_set_frame_generation_method(0);
            gl_renderer_set_frame_generation(0);
            fg_pacing_reset();
        }
        GlTexturedTest<kScale>::TearDown();
    }

    // A frame drawn into the buffer at (x, y) and presented (by a wide present when `wide`): its
    // capture becomes the newest.
    static int capture_frame(int x, int y, int w, int h, int wide = 0) {
        const int32_t fill[5] = {x, y, w, h, 0};
        fg_capture_present(x, y, w, h, wide, 0, 1);  // the buffer is displayed before it is drawn into
        fg_capture_record(kOpFillRect, 0, fill, sizeof fill);
        fg_capture_present(x, y, w, h, wide, 0, 1);
        return fg_capture_newest();
    }

    // A picture in the buffer at (x, y): each column its own colour, so that a shifted or cut copy
    // differs.
    static void paint_buffer(int x, int y, int w, int h) {
        std::vector<uint16_t> rows(size_t(w) * h);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) rows[size_t(r) * w + c] = uint16_t((c * 2 + 1) | (r * 3) << 5 | 0x7C00);
        table_->vram_transfer_in(x, y, w, h, rows.data());
        gl_flush_batches(0);
        flush_cpu_upload();
    }

    static std::vector<uint32_t> pixels(GLuint fbo, int x, int y, int w, int h) {
        std::vector<uint32_t> out(size_t(w) * h);
        gl_read_rect(fbo, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
};

TEST_F(FgPictureKeep, TheOtherCopyTakesTheNewerCapturesDisplayedRows) {
    paint_buffer(64, 32, 16, 8);
    const int first = capture_frame(64, 32, 16, 8);
    ASSERT_GE(first, 0);
    ASSERT_EQ(fg_capture_slot(first)->valid, 1);
    const int before = g_fg_picture_copy_last;
    fg_picture_copy_keep(first);
    FgPictureCopy& a = fg_picture_copies()[1 - before];
    EXPECT_EQ(g_fg_picture_copy_last, 1 - before);
    EXPECT_EQ(a.slot.load(), first);
    EXPECT_EQ(a.width, 16 * kScale);
    EXPECT_EQ(a.height, 8 * kScale);
    EXPECT_EQ(a.scale, kScale);
    const std::vector<uint32_t> shown = pixels(g_gl.hr_fbo, 64 * kScale, 32 * kScale, 16 * kScale, 8 * kScale);
    EXPECT_EQ(pixels(a.fbo, 0, 0, a.width, a.height), shown);
    EXPECT_NE(pixels(g_gl.hr_fbo, 63 * kScale, 32 * kScale, 16 * kScale, 8 * kScale), shown) << "columns differ";

    // The next planned frame shows the other buffer: the other copy takes it, the first keeps its own.
    paint_buffer(64, 256, 16, 8);
    const int second = capture_frame(64, 256, 16, 8);
    ASSERT_NE(second, first);
    fg_picture_copy_keep(second);
    const FgPictureCopy& b = fg_picture_copies()[before];
    EXPECT_EQ(b.slot.load(), second);
    EXPECT_EQ(a.slot.load(), first);
    EXPECT_EQ(pixels(b.fbo, 0, 0, b.width, b.height),
              pixels(g_gl.hr_fbo, 64 * kScale, 256 * kScale, 16 * kScale, 8 * kScale));
}

TEST_F(FgPictureKeep, ANewSizeRemakesTheCopyAndSkipsTheNextSamples) {
    fg_picture_copy_keep(capture_frame(0, 0, 16, 8));
    fg_picture_copy_keep(capture_frame(0, 256, 16, 8));
    const int cold = fg_cost()->cold_left;
    const int wider = capture_frame(0, 0, 24, 8);
    fg_picture_copy_keep(wider);
    const FgPictureCopy& c = fg_picture_copies()[g_fg_picture_copy_last];
    EXPECT_EQ(c.slot.load(), wider);
    EXPECT_EQ(c.width, 24 * kScale);
    EXPECT_GE(fg_cost()->cold_left, 3);
    EXPECT_GE(fg_cost()->cold_left, cold);
}

TEST_F(FgPictureKeep, AWideFrameIsCopiedFromItsWideTargetWithTheCentreOverIt) {
    constexpr int kWide = 96, kMargin = 16, kBand = kWide - 2 * kMargin;
    glb_wide_configure(kWide, kMargin);
    glb_wide_set_target(64);  // the surface of the buffer at x = 64
    glb_wide_clear(64, 32, 8, 0x03E0);
    glb_wide_disable_target();
    paint_buffer(64, 32, kBand, 8);
    const GLuint wide = gl_wide_state().slots[slot_of_key(64)].fbo;
    for (int fast : {1, 0}) {
        SCOPED_TRACE(fast ? "fast wide composite" : "wide drawing alone");
        gl_renderer_set_wide_fast(fast);
        const int slot = capture_frame(64, 32, kBand, 8, 1);
        fg_picture_copy_keep(slot);
        const FgPictureCopy& c = fg_picture_copies()[g_fg_picture_copy_last];
        ASSERT_EQ(c.slot.load(), slot);
        ASSERT_EQ(c.width, kWide * kScale) << "the whole wide width";
        ASSERT_EQ(c.height, 8 * kScale);
        EXPECT_EQ(pixels(c.fbo, 0, 0, kMargin * kScale, c.height), pixels(wide, 0, 32 * kScale, kMargin * kScale, c.height))
            << "the margin is the wide target's";
        const std::vector<uint32_t> centre = pixels(c.fbo, kMargin * kScale, 0, kBand * kScale, c.height);
        EXPECT_EQ(centre == pixels(g_gl.hr_fbo, 64 * kScale, 32 * kScale, kBand * kScale, c.height), fast == 1);
        EXPECT_EQ(centre == pixels(wide, kMargin * kScale, 32 * kScale, kBand * kScale, c.height), fast == 0);
    }
}

TEST_F(FgPictureKeep, PrimitiveReplayKeepsNoCopy) {
    gl_renderer_set_frame_generation_method(0);
    const int last = g_fg_picture_copy_last;
    fg_picture_copy_keep(capture_frame(0, 0, 16, 8));
    EXPECT_EQ(g_fg_picture_copy_last, last);
    EXPECT_EQ(fg_picture_copies()[0].slot.load(), -1);
    EXPECT_EQ(fg_picture_copies()[1].slot.load(), -1);
}

}  // namespace

}  // namespace fg_picture_keep_test
