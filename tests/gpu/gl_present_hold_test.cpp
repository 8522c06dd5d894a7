// The hold-frame present: nothing without a last present, else the window copy of the last present
// shown again over the whole window with one present record.
#include <gtest/gtest.h>

#include <vector>

#include "gl_session.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_present_hold.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/software/sw_backend.h"
#include "gpu/vram.h"

namespace {

class GlPresentHold : public ::testing::Test {
protected:
    static void SetUpTestSuite() { session_ = new GlSession(); }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override {
        gl_renderer_settings_reset();
        ASSERT_TRUE(session_->start(1)) << session_->error();
        GL_BACKEND.init(vram_.data());
    }
    void TearDown() override {
        session_->stop();
        gl_renderer_settings_reset();
        g_glb = GlDrawState{};
        sw_renderer_init(gpu_get_vram_ptr());
    }
    static GlPresentRecord last_record() {
        GlPresentRecord rec{};
        const uint64_t total = gl_renderer_pres_total();
        EXPECT_EQ(gl_renderer_pres_get(total - 1, &rec), 1);
        return rec;
    }
    static GlSession* session_;
    std::vector<uint16_t> vram_ = std::vector<uint16_t>(1024 * 512, 0);
};

GlSession* GlPresentHold::session_ = nullptr;

TEST_F(GlPresentHold, NothingToHoldBeforeAPresentOrAfterAnInvalidation) {
    gl_renderer_invalidate_present();
    const uint64_t before = gl_renderer_pres_total();
    EXPECT_EQ(gl_renderer_present_hold_last(), 0);
    EXPECT_EQ(gl_renderer_pres_total(), before) << "nothing drawn, nothing recorded";
}

TEST_F(GlPresentHold, TheLastPresentIsShownAgainOverTheWindow) {
    std::vector<uint32_t> picture(size_t(256) * 160, 0xFF00FF00u);
    gl_renderer_present(picture.data(), 256, 160, 0, 1, 0, 0, 0, 0, 0, 0, 0);
    const uint64_t before = gl_renderer_pres_total();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(gl_renderer_present_hold_last(), 1) << "held again and again";
    EXPECT_EQ(gl_renderer_pres_total(), before + 3);
    const GlPresentRecord rec = last_record();
    EXPECT_EQ((std::vector<int>{rec.src_w, rec.src_h}), (std::vector<int>{g_gl.hold_w, g_gl.hold_h}));
    EXPECT_EQ((std::vector<int>{rec.view_x, rec.view_y, rec.view_w, rec.view_h}),
              (std::vector<int>{0, 0, g_gl.hold_w, g_gl.hold_h}));
}

}  // namespace
