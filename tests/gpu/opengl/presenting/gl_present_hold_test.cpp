// The hold-frame present: nothing without a hold frame; a window copy fitted by its own aspect; a
// display picture fitted by the display aspect, repeated in the local layout and kept as the new
// window copy; the timeline note, the latency marks and the present count of every held present.
#include <gtest/gtest.h>

#include <vector>

#include "tests/gpu/opengl/gl_session.h"
#include "gpu/diagnostics/gpu_timeline.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/presenting/gl_present_hold.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/presenting/gl_view_records.h"

namespace gl_present_hold_test {

namespace {

TEST(HoldFit, WindowCopiesKeepTheirAspectDisplayPicturesTakeTheDisplayAspect) {
    const struct {
        int kind, w, h, four3, aw, ah, ww, wh;
        GlLayoutRect want;
    } rows[] = {
        {1, 640, 480, 0, 4, 3, 1280, 1024, {0, 32, 1280, 960}},  // bands of 32 above and below
        {1, 640, 480, 0, 4, 3, 640, 480, {0, 0, 640, 480}},
        {1, 100, 200, 0, 4, 3, 640, 480, {200, 0, 240, 480}},
        {1, 4000, 1, 0, 4, 3, 640, 480, {0, 239, 640, 1}},      // at least one line
        {2, 320, 240, 1, 16, 9, 1920, 1080, {240, 0, 1440, 1080}},  // the 4:3 flag wins
        {2, 320, 240, 0, 16, 9, 1280, 1024, {0, 152, 1280, 720}},
        {2, 320, 240, 0, 16, 9, 1000, 500, {56, 0, 888, 500}},
        {3, 50, 50, 0, 4, 3, 640, 480, {0, 0, 640, 480}},       // any other kind is a display picture
    };
    for (const auto& r : rows) {
        const GlLayoutRect got = hold_fit(r.kind, r.w, r.h, r.four3, r.aw, r.ah, r.ww, r.wh);
        EXPECT_EQ((std::vector<int>{got.x, got.y, got.w, got.h}),
                  (std::vector<int>{r.want.x, r.want.y, r.want.w, r.want.h}))
            << r.kind << " " << r.w << "x" << r.h << " in " << r.ww << "x" << r.wh;
    }
}

// What the presenter showed just before its swap, and the latency marks it set.
std::vector<std::pair<int, int>> g_probes;
std::vector<uint32_t> g_seen;
std::vector<uint32_t> g_marks;
void read_probes() { g_seen = gl_test_window_rgb(g_probes); }
void note_mark(uint32_t mark) { g_marks.push_back(mark); }

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00, kBlack = 0;

// A texture of w x h whose left half is red and right half blue, or all green.
GLuint picture(int w, int h, bool halves) {
    std::vector<uint32_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            px[size_t(y) * w + x] = !halves ? 0xFF00FF00u : (x < w / 2 ? 0xFFFF0000u : 0xFF0000FFu);
        }
    }
    const GLuint tex = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
    glf.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glf.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
    return tex;
}

class GlPresentHold : public GlSessionTest {
protected:
    void SetUp() override {
        GlPresentHooks hooks{};
        hooks.present_done = read_probes;
        hooks.latency_mark = note_mark;
        ASSERT_TRUE(start_presenting(1, hooks)) << session_->error();
        g_probes.clear();
        g_seen.clear();
        g_marks.clear();
    }
    void TearDown() override {
        gl_present_set_hooks(nullptr);
        g_gl_views = GlViews{};
        stop_renderer();
    }
    static GpuTimelineEvent last_event() {
        GpuTimelineEvent e{};
        EXPECT_EQ(gpu_timeline_get(gpu_timeline_total() - 1, &e), 1);
        return e;
    }
};

TEST_F(GlPresentHold, NothingToHoldBeforeAPresentOrAfterAnInvalidation) {
    gl_renderer_invalidate_present();
    const uint64_t performed = g_gl_present.performed;
    const uint64_t notes = gpu_timeline_total();
    EXPECT_EQ(gl_renderer_present_hold_last(), 0);
    g_gl.hold_kind = 2;  // a display picture without its texture
    g_gl.hold_pic = 0;
    g_gl.hold_w = 64;
    g_gl.hold_h = 48;
    EXPECT_EQ(gl_renderer_present_hold_last(), 0);
    EXPECT_EQ(g_gl_present.performed, performed) << "nothing drawn, nothing counted";
    EXPECT_EQ(gpu_timeline_total(), notes);
    EXPECT_TRUE(g_marks.empty());
}

TEST_F(GlPresentHold, TheLastPresentIsShownAgainWithItsNoteMarksAndCount) {
    std::vector<uint32_t> pixels(size_t(256) * 160, 0xFF00FF00u);
    gl_renderer_present(pixels.data(), 256, 160, 0, 1, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_EQ(g_gl.hold_kind, 1);
    g_probes = {{320, 240}, {2, 240}, {637, 240}};
    g_marks.clear();
    const uint64_t performed = g_gl_present.performed;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(gl_renderer_present_hold_last(), 1) << "held again and again";
    EXPECT_EQ(g_gl_present.performed, performed + 3);
    EXPECT_EQ(g_seen, (std::vector<uint32_t>{kGreen, kGreen, kGreen}));
    EXPECT_EQ(g_marks, (std::vector<uint32_t>{2, 3, 2, 3, 2, 3}));
    const GpuTimelineEvent e = last_event();
    EXPECT_EQ((std::vector<uint32_t>{e.kind, e.a, e.b}), (std::vector<uint32_t>{6, 4, 0}));
}

TEST_F(GlPresentHold, AWindowCopyIsFittedByItsOwnAspect) {
    const struct {
        int w, h;
        std::vector<std::pair<int, int>> probes;
        std::vector<uint32_t> want;
    } rows[] = {
        {320, 120, {{320, 60}, {320, 240}, {320, 420}, {2, 240}}, {kBlack, kGreen, kBlack, kGreen}},
        {100, 200, {{100, 240}, {320, 240}, {540, 240}, {320, 2}}, {kBlack, kGreen, kBlack, kGreen}},
    };
    for (const auto& r : rows) {
        g_gl.hold_tex = picture(r.w, r.h, false);
        g_gl.hold_kind = 1;
        g_gl.hold_w = r.w;
        g_gl.hold_h = r.h;
        g_probes = r.probes;
        ASSERT_EQ(gl_renderer_present_hold_last(), 1);
        EXPECT_EQ(g_seen, r.want) << r.w << "x" << r.h;
        EXPECT_EQ(g_gl.hold_w, r.w) << "a held window copy stays the hold frame";
    }
}

TEST_F(GlPresentHold, ADisplayPictureTakesTheDisplayAspectAndTheLocalLayout) {
    // 640 x 480 window; the picture's left half is red, its right half blue.
    const struct {
        int four3, aw, ah, mode;
        std::vector<std::pair<int, int>> probes;
        std::vector<uint32_t> want;
    } rows[] = {
        {1, 16, 9, 0, {{160, 240}, {480, 240}}, {kRed, kBlue}},
        {0, 16, 9, 0, {{320, 30}, {160, 240}, {480, 240}, {320, 450}}, {kBlack, kRed, kBlue, kBlack}},
        {1, 4, 3, 3, {{80, 360}, {240, 360}, {400, 120}, {560, 120}}, {kRed, kBlue, kRed, kBlue}},
        {1, 4, 3, 2, {{80, 240}, {240, 240}, {320, 60}}, {kRed, kBlue, kBlack}},
    };
    for (const auto& r : rows) {
        gl_renderer_set_display_aspect(r.aw, r.ah);
        g_gl_views.mode = r.mode;
        g_gl.hold_pic = picture(64, 48, true);
        g_gl.hold_kind = 2;
        g_gl.hold_w = 64;
        g_gl.hold_h = 48;
        g_gl.hold_four3 = r.four3;
        g_gl.hold_linear = 0;
        g_probes = r.probes;
        ASSERT_EQ(gl_renderer_present_hold_last(), 1);
        EXPECT_EQ(g_seen, r.want) << r.four3 << " " << r.aw << ":" << r.ah << " mode " << r.mode;
        EXPECT_EQ((std::vector<int>{g_gl.hold_kind, g_gl.hold_w, g_gl.hold_h, g_gl.hold_four3}),
                  (std::vector<int>{1, 640, 480, 0}))
            << "the window becomes the hold frame";
        // Held again, the window copy shows the same picture.
        ASSERT_EQ(gl_renderer_present_hold_last(), 1);
        EXPECT_EQ(g_seen, r.want) << "again: " << r.four3 << " mode " << r.mode;
    }
}

}  // namespace

}  // namespace gl_present_hold_test
