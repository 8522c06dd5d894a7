// Stereo capture: eyes captured at the end of their transactions, the publish of a complete pair
// only, the read-back of the staged pair in VRAM row order, and PNG dumps with their capture log.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/presenting/gl_view_records.h"
#include "gpu/opengl/render_passes/gl_render_passes.h"
#include "gpu/opengl/render_passes/gl_stereo_views.h"
#include "support/sanitized_build.h"
#include "support/scratch_dir.h"
#include "tests/gpu/opengl/gl_session.h"

namespace gl_stereo_views_test {

namespace {

constexpr uint16_t kRed = 0x001F, kGreen = 0x03E0;

uint32_t surface_rgb(int x, int y) {
    uint8_t px[4] = {};
    gl_read_rect(g_gl.hr_fbo, x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
}

class GlStereoViews : public GlSessionTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(start_on_black_vram(1)) << session_->error();
        gl_renderer_stereo_reset();
    }
    void TearDown() override {
        gl_renderer_stereo_reset();
        stop_renderer();
    }
    // Eye `view` draws a 16 x 16 square of `colour` at (16, 16) inside the 64 x 48 rectangle.
    static int eye(uint32_t view, uint16_t colour, int ok = 1) {
        if (gl_renderer_stereo_begin(0, 0, 64, 48, 0) != 1) return -1;
        GL_BACKEND.fill_rect(16, 16, 16, 16, colour);
        return gl_renderer_stereo_end(view, ok);
    }
    static GlStereoDiag diag() {
        GlStereoDiag d{};
        gl_renderer_stereo_diag(&d);
        return d;
    }
};

TEST_F(GlStereoViews, OnlyACompletePairIsPublished) {
    EXPECT_EQ(gl_renderer_stereo_end(0, 1), 0) << "nothing open";
    EXPECT_EQ(eye(0, kRed, 0), 1) << "nothing to capture";
    EXPECT_EQ(diag().staged_mask, 0);
    ASSERT_EQ(eye(0, kRed), 1);
    EXPECT_EQ(surface_rgb(20, 20), 0u) << "the eye's drawing is undone";
    EXPECT_EQ(gl_renderer_stereo_publish(1, 100, nullptr), 0) << "one eye";
    ASSERT_EQ(eye(1, kGreen), 1);
    ASSERT_EQ(eye(2, kGreen), 1);
    EXPECT_EQ(diag().staged_mask, 7);
    EXPECT_EQ(gl_renderer_stereo_publish(1, 100, nullptr), 0) << "three views";
    gl_renderer_stereo_stage_reset();
    ASSERT_EQ(eye(0, kRed), 1);
    ASSERT_EQ(eye(1, kGreen), 1);
    const int32_t offsets[6] = {-30, 0, 0, 30, 0, 0};
    ASSERT_EQ(gl_renderer_stereo_publish(7, 1234, offsets), 1);
    const GlStereoDiag d = diag();
    EXPECT_EQ(d.published, 1);
    EXPECT_EQ(d.pair_id, 7u);
    EXPECT_EQ(d.guest_cycle, 1234u);
    EXPECT_EQ(d.width, 64u);
    EXPECT_EQ(d.height, 48u);
    EXPECT_EQ(d.staged_mask, 0) << "the other record stages now";
    EXPECT_EQ(gl_renderer_stereo_set_presentation(2), 0);
    EXPECT_EQ(gl_renderer_stereo_set_presentation(1), 1);
    EXPECT_EQ(diag().published, 1) << "the stereo switch keeps the published pair";
}

TEST_F(GlStereoViews, ReadBackGivesTheLeftEyeThenTheRightInVramRowOrder) {
    std::vector<uint8_t> pixels(64 * 48 * 8, 0xAB);
    EXPECT_EQ(gl_renderer_stereo_stage_readback_pair(64, 48, pixels.data()), 0) << "no eyes";
    EXPECT_EQ(pixels[0], 0xAB) << "nothing written";
    ASSERT_EQ(eye(0, kRed), 1);
    ASSERT_EQ(eye(1, kGreen), 1);
    EXPECT_EQ(gl_renderer_stereo_stage_readback_pair(1025, 48, pixels.data()), 0);
    ASSERT_EQ(gl_renderer_stereo_stage_readback_pair(64, 48, pixels.data()), 1);
    const auto rgb = [&](int eye_index, int x, int y) {
        const uint8_t* p = &pixels[(size_t(eye_index) * 64 * 48 + size_t(y) * 64 + x) * 4];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    EXPECT_EQ(rgb(0, 20, 20), 0xF80000u);
    EXPECT_EQ(rgb(1, 20, 20), 0x00F800u);
    EXPECT_EQ(rgb(0, 5, 40), 0u);
    EXPECT_EQ(rgb(1, 20, 40), 0u) << "row 40 lies below the square";
}

TEST_F(GlStereoViews, ReadBackIgnoresAndKeepsTheCallersPackStateAndBindings) {
    ASSERT_EQ(eye(0, kRed), 1);
    ASSERT_EQ(eye(1, kGreen), 1);
    GLuint buffer = 0, texture = 0, fbo = 0;
    glf.GenBuffers(1, &buffer);
    glf.BindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    glf.BufferData(GL_PIXEL_PACK_BUFFER, 64, nullptr, GL_STREAM_READ);
    glf.GenTextures(1, &texture);
    glf.BindTexture(GL_TEXTURE_2D, texture);
    glf.GenFramebuffers(1, &fbo);
    gl_real_bind_framebuffer(GL_READ_FRAMEBUFFER, fbo);
    const struct {
        GLenum name;
        GLint value;
    } pack[] = {{GL_PACK_ALIGNMENT, 8}, {GL_PACK_ROW_LENGTH, 100}, {GL_PACK_SKIP_ROWS, 3}, {GL_PACK_SKIP_PIXELS, 2}};
    for (const auto& p : pack) glf.PixelStorei(p.name, p.value);
    glf.Enable(GL_SCISSOR_TEST);

    std::vector<uint8_t> pixels(64 * 48 * 8, 0xAB);
    ASSERT_EQ(gl_renderer_stereo_stage_readback_pair(64, 48, pixels.data()), 1);
    const uint8_t* left = &pixels[(size_t(20) * 64 + 20) * 4];
    const uint8_t* right = &pixels[(size_t(64) * 48 + size_t(20) * 64 + 20) * 4];
    EXPECT_EQ(left[0], 0xF8) << "read into the destination, not the bound pack buffer";
    EXPECT_EQ(right[1], 0xF8);
    for (const auto& p : pack) {
        GLint now = -1;
        glf.GetIntegerv(p.name, &now);
        EXPECT_EQ(now, p.value) << std::hex << p.name;
    }
    GLint bound = 0;
    glf.GetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), buffer);
    glf.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), texture);
    glf.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), fbo);
    EXPECT_TRUE(glf.IsEnabled(GL_SCISSOR_TEST));

    glf.Disable(GL_SCISSOR_TEST);
    glf.PixelStorei(GL_PACK_ALIGNMENT, 4);
    for (const auto& p : pack)
        if (p.name != GL_PACK_ALIGNMENT) glf.PixelStorei(p.name, 0);
    gl_real_bind_framebuffer(GL_READ_FRAMEBUFFER, 0);
    glf.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glf.BindTexture(GL_TEXTURE_2D, 0);
    glf.DeleteFramebuffers(1, &fbo);
    glf.DeleteTextures(1, &texture);
    glf.DeleteBuffers(1, &buffer);
}

TEST_F(GlStereoViews, ArmedDumpsWriteBothEyesAndLogTheCapture) {
    testsupport::ScratchDir dir("stereo_dumps");
    EXPECT_EQ(gl_renderer_stereo_dump_arm(dir.path().c_str(), 500), 1);
    ASSERT_EQ(eye(0, kRed), 1);
    ASSERT_EQ(eye(1, kGreen), 1);
    const int32_t offsets[6] = {-30, 0, 0, 30, 0, 0};
    ASSERT_EQ(gl_renderer_stereo_publish(42, 9, offsets), 1);
    for (const char* name : {"p000042_left.png", "p000042_right.png", "p000042_sbs.png"})
        EXPECT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
    std::vector<uint32_t> sbs;
    int w = 0, h = 0;
    ASSERT_TRUE(gl_test_png_read((dir.path() / "p000042_sbs.png").string(), &sbs, &w, &h));
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 48);
    GlStereoCaptureRecord records[4];
    ASSERT_EQ(gl_renderer_stereo_capture_records(records, 4), 1);
    EXPECT_EQ(records[0].pair_id, 42u);
    EXPECT_EQ(records[0].width, 64u);
    EXPECT_EQ(records[0].left_offset[0], -30);
    EXPECT_EQ(records[0].right_offset[0], 30);
    EXPECT_EQ(gl_renderer_stereo_capture_records(nullptr, 4), 0);
    EXPECT_EQ(gl_renderer_stereo_dump_arm("", 3), 0);
}

// A pair whose eyes claim 2^26 x 2^26 pixels needs work buffers larger than any address space: the
// dump writes and logs nothing and stays armed, so the next pair is dumped.
TEST_F(GlStereoViews, ADumpWithoutMemoryForItsBuffersWritesNothingAndStaysArmed) {
    if (PSXZORV_TEST_SANITIZED) GTEST_SKIP() << "the sanitizer ends the process at a refused allocation";
    testsupport::ScratchDir dir("stereo_dump_no_memory");
    ASSERT_EQ(gl_renderer_stereo_dump_arm(dir.path().c_str(), 1), 1);
    ASSERT_EQ(eye(0, kRed), 1);
    ASSERT_EQ(eye(1, kGreen), 1);
    GlViewRecord& staged = gl_views_staging();
    const int width = staged.width[0], height = staged.height[0];
    for (int view = 0; view < 2; ++view) staged.width[view] = staged.height[view] = 1 << 26;
    EXPECT_EQ(gl_renderer_stereo_publish(7, 1, nullptr), 1);
    for (int view = 0; view < 2; ++view) staged.width[view] = width, staged.height[view] = height;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    GlStereoCaptureRecord records[2];
    EXPECT_EQ(gl_renderer_stereo_capture_records(records, 2), 0);

    ASSERT_EQ(eye(0, kRed), 1);
    ASSERT_EQ(eye(1, kGreen), 1);
    ASSERT_EQ(gl_renderer_stereo_publish(8, 2, nullptr), 1);
    for (const char* name : {"p000008_left.png", "p000008_right.png", "p000008_sbs.png"})
        EXPECT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
    ASSERT_EQ(gl_renderer_stereo_capture_records(records, 2), 1);
    EXPECT_EQ(records[0].pair_id, 8u);
}

}  // namespace

}  // namespace gl_stereo_views_test
