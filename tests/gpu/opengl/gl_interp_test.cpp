// Temporal interpolation on a 64 x 64 window: the fitted rectangle, the flip tracker's blend range,
// captures of a 30 frames-a-second guest presented at 60 with the blended in-between picture read
// at a pixel (linear and change-adaptive), the first capture shown unchanged, hold mode, the
// flip-aware source, the hold picture, and a render-pass generation taken up by the interval with
// its pictures dumped and deleted with the context's objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/gpu/opengl/textured/gl_textured_fixture.h"
#include "gpu/opengl/gl_internal.h"
#include "frontend/frame_loop/pacing/frame_pacer.h"
#include "gpu/opengl/interpolation/gl_interp_history.h"
#include "gpu/opengl/interpolation/gl_interpolation.h"
#include "gpu/opengl/interpolation/gl_pass_dumps.h"
#include "gpu/opengl/interpolation/gl_pass_generations.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/view_passes.h"
#include "platform/sdl/sdl3.h"
#include "runtime/clock/clock.h"
#include "support/scratch_dir.h"

namespace gl_interp_test {

namespace {

TEST(InterpFit, FitsTheAspectAndCentres) {
    gl_renderer_settings_reset();
    const struct {
        int ww, wh, four3, aw, ah;
        InterpFit want;
    } cases[] = {
        {1920, 1080, 1, 4, 3, {240, 0, 1440, 1080}},
        {640, 480, 1, 4, 3, {0, 0, 640, 480}},
        {640, 600, 1, 4, 3, {0, 60, 640, 480}},
        {640, 480, 0, 16, 9, {0, 60, 640, 360}},
        {641, 480, 1, 16, 9, {0, 0, 640, 480}},
        {641, 480, 0, 16, 9, {0, 60, 641, 360}},
        {853, 479, 0, 16, 9, {1, 0, 851, 479}},
    };
    for (const auto& c : cases) {
        gl_renderer_set_display_aspect(c.aw, c.ah);
        const InterpFit f = interp_fit(c.ww, c.wh, c.four3);
        EXPECT_EQ(f.x, c.want.x) << c.ww << "x" << c.wh;
        EXPECT_EQ(f.y, c.want.y) << c.ww << "x" << c.wh;
        EXPECT_EQ(f.w, c.want.w) << c.ww << "x" << c.wh;
        EXPECT_EQ(f.h, c.want.h) << c.ww << "x" << c.wh;
    }
    gl_renderer_settings_reset();
}

// The frame loop's flip tracker, as the presenter link offers it.
FrameFlipTracker s_flips{0, 1, 0};
uint32_t flip_vblank(int flipped, float* phase, float* next) {
    return frame_flip_tracker_vblank(&s_flips, flipped, phase, next);
}
uint32_t flip_interval() { return s_flips.interval; }
void flip_reset() { frame_flip_tracker_reset(&s_flips); }
void add_flip_hooks(GlPresentHooks* hooks) {
    hooks->interp_flip_vblank = flip_vblank;
    hooks->interp_flip_interval = flip_interval;
    hooks->interp_flip_reset = flip_reset;
}

TEST(InterpFlipTracker, VblanksShareTheBlendOfTheirGuestFrame) {
    GlPresentHooks hooks{};
    add_flip_hooks(&hooks);
    gl_present_set_hooks(&hooks);
    interp_history_reset();
    const struct {
        int fresh;
        double start, end;
    } steps[] = {
        {1, 0.0, 1.0},                                  // first flip: length 1
        {0, 1.0, 1.0},                                  // a second vblank of it stays at the end
        {1, 0.0, 0.5}, {0, 0.5, 1.0},                   // 30 frames a second at 60 vblanks
        {1, 0.0, 0.5}, {0, 0.5, 1.0}, {0, 1.0, 1.0},    // a late frame
        {1, 0.0, 1.0 / 3}, {1, 0.0, 1.0},               // length 3, then 1
        {0, 1.0, 1.0}, {0, 1.0, 1.0}, {0, 1.0, 1.0}, {0, 1.0, 1.0}, {0, 1.0, 1.0},
        {1, 0.0, 0.25},                                 // six vblanks: length capped at 4
    };
    int n = 0;
    for (const auto& s : steps) {
        double a = -1, b = -1;
        interp_flip_vblank(s.fresh, &a, &b);
        EXPECT_FLOAT_EQ(float(a), float(s.start)) << "step " << n;
        EXPECT_FLOAT_EQ(float(b), float(s.end)) << "step " << n;
        ++n;
    }
    EXPECT_EQ(interp_history_diag().flip_interval, 4);
    interp_history_reset();
    EXPECT_EQ(interp_history_diag().flip_interval, 1) << "a new history tracks flips afresh";
    double a = -1, b = -1;
    interp_flip_vblank(0, &a, &b);
    interp_flip_vblank(0, &a, &b);
    interp_flip_vblank(1, &a, &b);
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(b, 1.0) << "the first flip of a history keeps the length of 1";
    gl_present_set_hooks(nullptr);
    interp_history_reset();
}

// Red, blue and greys are stored as 5-bit values shifted left by 3 and shown with their high bits
// replicated (31 is stored as 248 and shown as 255).
// A scripted schedule: every begun interval yields the fractions set by the test, at time 0.
struct Script {
    std::vector<float> fractions;
    size_t next = 0;
    int begun = 0;
    double blend_start = -1, blend_end = -1;
};
Script s_script;

int script_begin(uint64_t, uint64_t, double, double, double start, double end) {
    ++s_script.begun;
    s_script.next = 0;
    s_script.blend_start = start;
    s_script.blend_end = end;
    return 1;
}
int script_next(uint64_t, uint64_t* time, float* fraction) {
    if (s_script.next >= s_script.fractions.size()) return 0;
    *time = 0;
    *fraction = s_script.fractions[s_script.next++];
    return 1;
}
uint64_t script_end() { return 0; }

class GlInterp : public GlTexturedTest<1> {
protected:
    void SetUp() override {
        GlTexturedTest<1>::SetUp();
        if (IsSkipped()) return;
        s_script = Script{};
        GlPresentHooks hooks{};
        hooks.interp_schedule_begin = script_begin;
        hooks.interp_schedule_next = script_next;
        hooks.interp_schedule_end = script_end;
        add_flip_hooks(&hooks);
        gl_present_set_hooks(&hooks);
        gl_present_probe_configure("1");
        gl_interpolation_reset();
        interp_history_reset();
        gl_renderer_set_interpolation(1, 0, 60.0, 60.0, 30.0);
    }
    void TearDown() override {
        gl_renderer_set_interpolation(0, 0, 60.0, 0.0, 0.0);
        gl_interpolation_reset();
        pass_dump_reset();
        pass_generations_release_gl();  // deletes the pass pictures a test made
        interp_history_reset();
        gl_present_probe_configure(nullptr);
        gl_present_set_hooks(nullptr);
        GlTexturedTest<1>::TearDown();
    }

    // Fills the displayed area (VRAM 0, 0, 64 x 48) with a colour and offers it to the capture.
    static int frame(uint16_t colour, int stamp = 0, int force = 0) {
        table_->fill_rect(0, 0, 64, 48, colour);
        gl_flush_batches(0x7F01);
        return interp_capture(g_gl.hr_fbo, 1, 0, 0, 64, 48, 0, 1, 0, 0, stamp, 0, force);
    }
    // The window's centre pixel of each present since `first`.
    static std::vector<std::vector<int>> presents_since(uint64_t first) {
        std::vector<std::vector<int>> out;
        for (uint64_t i = first; i < gl_renderer_pres_total(); ++i) {
            GlPresentRecord rec{};
            if (gl_renderer_pres_get(i, &rec)) out.push_back({rec.r, rec.g, rec.b});
        }
        return out;
    }
    static void expect_rgb(const std::vector<int>& got, int r, int g, int b, const char* what) {
        ASSERT_EQ(got.size(), 3u) << what;
        EXPECT_NEAR(got[0], r, 2) << what;
        EXPECT_NEAR(got[1], g, 2) << what;
        EXPECT_NEAR(got[2], b, 2) << what;
    }
};

constexpr uint16_t kRed = 31, kBlue = 31 << 10, kGrey = 16 | 16 << 5 | 16 << 10, kGreyish = 17 | 16 << 5 | 16 << 10;

TEST_F(GlInterp, ThirtyFramesAtSixtyShowTheBlendedInBetweenPicture) {
    ASSERT_EQ(frame(kRed), 2);
    ASSERT_EQ(frame(kBlue), 2);
    s_script.fractions = {0.0f, 0.5f, 1.0f};
    const uint64_t first = gl_renderer_pres_total();
    interp_present_source_interval();
    const auto px = presents_since(first);
    ASSERT_EQ(px.size(), 3u);
    expect_rgb(px[0], 255, 0, 0, "previous capture");
    expect_rgb(px[1], 128, 0, 128, "in-between");
    expect_rgb(px[2], 0, 0, 255, "current capture");
    EXPECT_EQ(s_script.begun, 1);
    EXPECT_DOUBLE_EQ(s_script.blend_start, 0.0);  // every-vblank source: the whole range
    EXPECT_DOUBLE_EQ(s_script.blend_end, 1.0);
}

TEST_F(GlInterp, ChangeAdaptiveJumpsWhereThePictureChangesStrongly) {
    gl_renderer_set_interpolation_blend(1);
    const struct {
        const char* name;
        uint16_t from, to;
        float fraction;
        std::vector<int> want;
    } cases[] = {
        {"strong change below one half", kRed, kBlue, 0.25f, {255, 0, 0}},
        {"strong change at one half", kRed, kBlue, 0.5f, {0, 0, 255}},
        {"small change crossfades", kGrey, kGreyish, 0.5f, {136, 132, 132}},
    };
    for (const auto& c : cases) {
        interp_history_reset();
        frame(c.from);
        frame(c.to);
        s_script.fractions = {c.fraction};
        const uint64_t first = gl_renderer_pres_total();
        interp_present_source_interval();
        const auto px = presents_since(first);
        ASSERT_EQ(px.size(), 1u) << c.name;
        expect_rgb(px[0], c.want[0], c.want[1], c.want[2], c.name);
    }
}

TEST_F(GlInterp, FirstCaptureIsShownUnchangedAndHoldShowsTheCurrentOne) {
    frame(kRed);
    s_script.fractions = {0.0f, 0.75f};
    uint64_t first = gl_renderer_pres_total();
    interp_present_source_interval();
    auto px = presents_since(first);
    ASSERT_EQ(px.size(), 2u);
    expect_rgb(px[0], 255, 0, 0, "only capture at 0");
    expect_rgb(px[1], 255, 0, 0, "only capture at 0.75");
    gl_renderer_set_interpolation_blend(2);
    frame(kBlue);
    s_script.fractions = {0.0f, 0.25f};
    first = gl_renderer_pres_total();
    interp_present_source_interval();
    px = presents_since(first);
    ASSERT_EQ(px.size(), 2u);
    expect_rgb(px[0], 0, 0, 255, "hold at 0");
    expect_rgb(px[1], 0, 0, 255, "hold at 0.25");
}

TEST_F(GlInterp, FlipAwareSourceCapturesOnlyNewGuestFrames) {
    gl_renderer_set_interpolation_source(1);
    const struct {
        const char* name;
        uint16_t colour;
        int stamp, force, result;
        uint64_t captures;
    } steps[] = {
        {"first", kRed, 0, 0, 2, 1},
        {"same flip", kBlue, 0, 0, 1, 1},
        {"new flip", kBlue, 8, 0, 2, 2},
        {"same flip again", kRed, 8, 0, 1, 2},
        {"drawn into", kRed, 8, 1, 2, 3},
    };
    const GlInterpHistoryDiag base = interp_history_diag();  // the counters run for the whole run
    for (const auto& s : steps) {
        EXPECT_EQ(frame(s.colour, s.stamp, s.force), s.result) << s.name;
        EXPECT_EQ(interp_history_diag().frames_captured - base.frames_captured, s.captures) << s.name;
    }
    EXPECT_EQ(interp_history_diag().stale_presents - base.stale_presents, 2u);
    // The duplicate vblank's interval covers the second half of a 2-vblank guest frame.
    frame(kRed, 16);
    frame(kRed, 16);
    frame(kRed, 24);
    frame(kRed, 24);
    s_script.fractions = {};
    interp_present_source_interval();
    EXPECT_DOUBLE_EQ(s_script.blend_start, 0.5);
    EXPECT_DOUBLE_EQ(s_script.blend_end, 1.0);
}

TEST_F(GlInterp, NothingIsCapturedWhenOffSuspendedOrEmpty) {
    EXPECT_EQ(interp_capture(g_gl.hr_fbo, 1, 0, 0, 0, 48, 0, 1, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(interp_capture(0, 1, 0, 0, 64, 48, 0, 1, 0, 0, 0, 0, 0), 0);
    gl_renderer_set_interpolation_suspended(1);
    EXPECT_EQ(frame(kRed), 0);
    gl_renderer_set_interpolation_suspended(0);
    gl_renderer_set_interpolation(0, 0, 60.0, 0.0, 0.0);
    EXPECT_EQ(frame(kRed), 0);
    EXPECT_EQ(interp_present_pair(0.5f, g_gl.interp_tex[0], g_gl.interp_tex[0], 0), 0);
}

TEST_F(GlInterp, InvalidatedPresentsStartANewHistory) {
    frame(kRed);
    frame(kBlue);
    EXPECT_EQ(interp_history_diag().captured, 2u);
    gl_renderer_invalidate_present();
    EXPECT_EQ(interp_history_diag().captured, 0u);
    EXPECT_EQ(frame(kRed), 2);
    EXPECT_EQ(interp_history_diag().captured, 1u);
}

TEST_F(GlInterp, HoldPictureIsTheCaptureOrACopy) {
    frame(kRed);
    hold_publish_interpolated(2, g_gl.hr_fbo, 1, 0, 0, 64, 48, 1, 0);
    EXPECT_EQ(g_gl.hold_kind, 2);
    EXPECT_NE(g_gl.hold_pic, 0u);
    const GLuint capture = g_gl.hold_pic;
    EXPECT_EQ(g_gl.hold_w, 64);
    EXPECT_EQ(g_gl.hold_h, 48);
    hold_publish_interpolated(1, g_gl.hr_fbo, 1, 0, 0, 32, 16, 0, 1);
    EXPECT_EQ(g_gl.hold_kind, 2);
    EXPECT_EQ(g_gl.hold_pic, g_gl.hold_image_tex);
    EXPECT_NE(g_gl.hold_pic, capture);
    EXPECT_EQ(g_gl.hold_w, 32);
    EXPECT_EQ(g_gl.hold_h, 16);
    EXPECT_EQ(g_gl.hold_four3, 0);
    EXPECT_EQ(g_gl.hold_linear, 1);
    uint8_t px[4] = {};
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    GLuint fbo = 0;
    ASSERT_EQ(make_fbo(&fbo, g_gl.hold_image_tex, 0), 1);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, fbo);
    glf.ReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    glf.DeleteFramebuffers(1, &fbo);
    EXPECT_EQ(px[0], 248);
    EXPECT_EQ(px[2], 0);
}

// Generation 0 made for the flip at (8, 0) of the 64 x 48 display, with one 2 x 2 picture of phase
// 7: red on the top row, blue on the bottom row; made once its flip was shown, so its picture is
// not taken again from the screen. The tear-down deletes the picture.
PassGeneration& offer_generation() {
    const uint8_t texels[16] = {0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    const GLuint picture = make_tex(GL_RGBA8, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE);
    glf.BindTexture(GL_TEXTURE_2D, picture);
    glf.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    PassGeneration& g = *pass_generation_record(0);
    g.valid = 1;
    g.frames = 1;
    g.cycle = psx_get_cycle_count();
    g.stamp = 1;
    g.flip_x = 8;
    g.flip_y = 0;
    g.identity[0] = 0;
    g.identity[1] = 64;
    g.identity[2] = 48;
    g.picture_count = 1;
    g.picture_w = g.picture_h = 2;
    g.pictures[0] = picture;
    g.phases[0] = 7;
    g.flip_shown = 1;
    return g;
}

size_t files_in(const std::string& folder) {
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++files;
    return files;
}

// A generation made for the flip now shown is taken up by the next interval: its pictures are
// dumped once as armed, and without a pass picture for the present times the pair is presented.
TEST_F(GlInterp, AMatchingGenerationIsActivatedAndItsPicturesDumpedOnce) {
    testsupport::ScratchDir dir("interp_dumps");
    pass_dump_reset();
    gl_renderer_set_interpolation_source(1);
    frame(kRed, 0);
    PassGeneration& g = offer_generation();
    gl_renderer_pass_dump_arm(dir.path().c_str(), 1);
    ASSERT_EQ(frame(kBlue, 8), 2);
    s_script.fractions = {1.0f};
    const uint64_t first = gl_renderer_pres_total();
    g_gl.last_fbo_status = 0x1234;
    interp_present_source_interval();
    EXPECT_EQ(pass_generation_active(), 0);
    EXPECT_EQ(g_gl.last_fbo_status, 0x1234u) << "the dump's read-back leaves the last status alone";
    const auto px = presents_since(first);
    ASSERT_EQ(px.size(), 1u);
    expect_rgb(px[0], 0, 0, 255, "the pair, no pass picture fits");
    std::vector<uint32_t> dumped;
    int w = 0, h = 0;
    ASSERT_TRUE(gl_test_png_read(dir.file("g000_00_a00007.png"), &dumped, &w, &h));
    ASSERT_EQ(dumped.size(), 4u);
    EXPECT_EQ(dumped[0] & 0xFFFFFF, 0xFF0000u) << "top row first";
    EXPECT_EQ(dumped[2] & 0xFFFFFF, 0x0000FFu);
    // The one armed dump is spent: a later activation writes nothing.
    g.valid = 1;
    g.consumed = 0;
    ASSERT_EQ(frame(kRed, 8, 1), 2);
    interp_present_source_interval();
    EXPECT_EQ(files_in(dir.path()), 1u);
}

// A dump folder of 400 characters or more arms nothing, where a cut path would have written into
// the folder of its first 399 characters; a folder of 399 characters is kept whole.
TEST_F(GlInterp, ADumpFolderTooLongToKeepArmsNothing) {
    testsupport::ScratchDir dir("interp_long_dumps");
    std::string kept = dir.path();
    while (kept.size() < 399) kept += "/" + std::string(std::min<size_t>(100, 399 - kept.size() - 1), 'd');
    ASSERT_EQ(kept.size(), 399u);
    std::filesystem::create_directories(kept);
    pass_dump_reset();
    gl_renderer_set_interpolation_source(1);
    frame(kRed, 0);
    PassGeneration& g = offer_generation();
    const struct {
        std::string folder;
        size_t files;
    } cases[] = {{kept + "x", 0}, {kept, 1}};
    int stamp = 8;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.size());
        gl_renderer_pass_dump_arm(c.folder.c_str(), 1);
        g.valid = 1;
        g.consumed = 0;
        g.flip_x = stamp;
        ASSERT_EQ(frame(kBlue, stamp), 2);
        interp_present_source_interval();
        EXPECT_EQ(pass_generation_active(), 0);
        EXPECT_EQ(files_in(kept), c.files);
        stamp += 8;
    }
}

// A history reset keeps the pass pictures for reuse; the context going deletes them.
TEST_F(GlInterp, ReleasingTheContextObjectsDeletesThePassPictures) {
    const GLuint picture = make_tex(GL_RGBA8, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE);
    PassGeneration& g = *pass_generation_record(1);
    g.valid = 1;
    g.picture_count = 1;
    g.picture_w = g.picture_h = 2;
    g.pictures[0] = picture;
    interp_history_reset();
    EXPECT_EQ(g.valid, 0);
    EXPECT_EQ(g.pictures[0], picture);
    EXPECT_EQ(g.picture_w, 2);
    interp_release_gl();
    EXPECT_EQ(g.pictures[0], 0u);
    EXPECT_EQ(g.picture_w, 0);
    EXPECT_EQ(g.picture_h, 0);
    const auto is_texture = reinterpret_cast<GLboolean (*)(GLuint)>(SDL_GL_GetProcAddress("glIsTexture"));
    ASSERT_NE(is_texture, nullptr);
    EXPECT_EQ(is_texture(picture), GL_FALSE) << "the texture name was deleted";
}

}  // namespace

}  // namespace gl_interp_test
