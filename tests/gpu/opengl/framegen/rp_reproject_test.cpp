// Depth reprojection on the renderer's context: a textured plane seen by a camera that moved 8
// pixels sideways between two real frames is warped to the in-between shift, the older frame comes
// back unchanged at t = 0, the classes paint in the debug modes, a moving HUD element shows as in
// the older frame, and a frame that cannot be warped falls back with the GL state untouched.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/framegen/reprojection/fg_reprojection.h"
#include "gpu/opengl/gl_internal.h"
#include "tests/gpu/opengl/framegen/rp_test_frames.h"
#include "tests/gpu/opengl/textured/gl_textured_fixture.h"

namespace rp_reproject_test {

using namespace rp_test;

constexpr int kW = 32, kH = 24, kScale = 2, kSW = kW * kScale, kSH = kH * kScale;
constexpr float kMove = 8.0f;  // native pixels the plane moved left between the frames
constexpr uint8_t kNewerBlue = 77, kOlderBlue = 200;

struct Rgb {
    int r, g, b;
};

// The plane's texture at world column `wc` and row `row`.
Rgb world(int wc, int row, uint8_t blue) { return {(wc * 6) & 255, row * 10, blue}; }

Rgb unpack(uint32_t p) { return {int(p & 255), int(p >> 8 & 255), int(p >> 16 & 255)}; }

class RpReproject : public GlTexturedTest<1> {
protected:
    void SetUp() override {
        GlTexturedTest<1>::SetUp();
        if (IsSkipped()) return;
        unsetenv("PSX_RP_DEBUG");
        unsetenv("PSX_RP_NOPREV");
        rp_free();
        rp_report_reset();
        make_pictures();
        target_tex_ = make_tex(GL_RGBA8, kSW, kSH, GL_RGBA, GL_UNSIGNED_BYTE);
        glf.GenRenderbuffers(1, &target_rb_);
        glf.BindRenderbuffer(GL_RENDERBUFFER, target_rb_);
        glf.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSW, kSH);
        glf.BindRenderbuffer(GL_RENDERBUFFER, 0);
        ASSERT_EQ(make_fbo(&target_, target_tex_, target_rb_), 1);
        fit_ = fit_translation(kMove);
        plane(&newer_);
        plane(&older_);
    }
    void TearDown() override {
        if (ready_) {
            rp_free();  // the picture copies too
            rp_report_reset();
            glf.DeleteFramebuffers(1, &target_);
            glf.DeleteRenderbuffers(1, &target_rb_);
            glf.DeleteTextures(1, &target_tex_);
            unsetenv("PSX_RP_DEBUG");
            unsetenv("PSX_RP_NOPREV");
        }
        GlTexturedTest<1>::TearDown();
    }

    static FgPictureCopy* copies() { return fg_picture_copies(); }

    // The newer frame shows world columns 0..31, the older (camera 8 further right) 8..39.
    static void make_pictures() {
        make_picture(&copies()[0], 0, 0, kNewerBlue);
        make_picture(&copies()[1], 1, 8, kOlderBlue);
    }

    static void make_picture(FgPictureCopy* p, int slot, int first_column, uint8_t blue) {
        std::vector<uint8_t> pixels(size_t(kSW) * kSH * 4);
        for (int y = 0; y < kSH; ++y)
            for (int x = 0; x < kSW; ++x) {
                const Rgb c = world(x / kScale + first_column, y / kScale, blue);
                uint8_t* at = &pixels[(size_t(y) * kSW + x) * 4];
                at[0] = uint8_t(c.r), at[1] = uint8_t(c.g), at[2] = uint8_t(c.b), at[3] = 255;
            }
        p->tex = make_tex(GL_RGBA8, kSW, kSH, GL_RGBA, GL_UNSIGNED_BYTE);
        glf.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSW, kSH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        ASSERT_EQ(make_fbo(&p->fbo, p->tex, 0), 1);
        p->width = kSW;
        p->height = kSH;
        p->scale = kScale;
        p->slot.store(slot);
    }

    // Two camera-placed triangles over the whole 32 x 24 area at view depth 100.
    static void plane(Capture* c) {
        const float xa[3] = {0, 32, 0}, ya[3] = {0, 0, 24}, xb[3] = {32, 32, 0}, yb[3] = {0, 24, 24};
        c->triangle(prim(xa, ya, 100.0f, 100.0f, 16.0f, 12.0f, 1), camera());
        c->triangle(prim(xb, yb, 100.0f, 100.0f, 16.0f, 12.0f, 4), camera());
    }

    // 2D elements drawn after the plane: a flat rectangle, a small unplaceable sourced triangle and
    // a small unsourced triangle that sits 3 pixels further right in the older frame.
    void add_elements() {
        newer_.rectangle(2, 2, 6, 4);
        const float kx[3] = {20, 26, 20}, ky[3] = {14, 14, 20};
        newer_.triangle(prim(kx, ky, 100.0f, 100.0f, 16.0f, 12.0f, 30), unchanged());
        const float hx[3] = {10, 14, 10}, hy[3] = {16, 16, 20}, ox[3] = {13, 17, 13};
        newer_.triangle(prim(hx, hy, 100.0f, 100.0f, 16.0f, 12.0f, 0), unchanged());
        older_.triangle(prim(ox, hy, 100.0f, 100.0f, 16.0f, 12.0f, 0), unchanged());
    }

    int reproject(float t, bool with_older, uint64_t flips = 1) {
        const FgCaptureSlot* n = newer_.slot(kW, kH);
        const FgCaptureSlot* o = with_older ? older_.slot(kW, kH) : nullptr;
        const RpFrames f{n, o, 0, 1, flips, &fit_, newer_.place.data(), &copies()[0],
                         with_older ? &copies()[1] : nullptr};
        return rp_reproject_frames(&f, target_, 0, 0, kW, kH, kScale, t, 0.0f);
    }

    std::vector<uint32_t> target_pixels() {
        std::vector<uint32_t> out(size_t(kSW) * kSH);
        gl_read_rect(target_, 0, 0, kSW, kSH, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
    // The target at the centre of native pixel (x, y).
    Rgb at(int x, int y) { return unpack(target_pixels()[size_t(y * kScale + 1) * kSW + x * kScale + 1]); }

    Capture newer_, older_;
    FgCamFit fit_{};
    GLuint target_ = 0, target_tex_ = 0, target_rb_ = 0;
};

void expect_rgb(const Rgb& got, const Rgb& want, int tolerance = 0) {
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
}

TEST_F(RpReproject, WarpedPlaneShowsTheInBetweenShift) {
    struct Case {
        float t;
        bool with_older;
        int shift;        // output column c shows world column c + shift
        uint8_t blue;     // of the frame that is warped first
        int edge_column;  // a column that only the other frame covers (-1 none)
        uint8_t edge_blue;
    };
    const Case cases[] = {
        {1.0f, false, 0, kNewerBlue, -1, 0},    // the real newer picture
        {0.0f, true, 8, kOlderBlue, -1, 0},     // the real older picture, nothing warped
        {0.5f, false, 4, kNewerBlue, -1, 0},    // newer frame alone, half way back
        {0.25f, true, 6, kOlderBlue, 0, kNewerBlue},  // older frame first, newer fills the left edge
        {0.75f, true, 2, kNewerBlue, 31, kOlderBlue},  // newer frame first, older fills the right edge
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.t);
        ASSERT_EQ(reproject(k.t, k.with_older), 1);
        const std::vector<uint32_t> px = target_pixels();
        for (int y = 0; y < kSH; ++y)
            for (int x = 4 * kScale; x < 24 * kScale; ++x) {
                const Rgb want = world(x / kScale + k.shift, y / kScale, k.blue);
                const Rgb got = unpack(px[size_t(y) * kSW + x]);
                ASSERT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b) << "at " << x << "," << y;
            }
        if (k.edge_column >= 0) expect_rgb(at(k.edge_column, 10), world(k.edge_column + k.shift, 10, k.edge_blue));
    }
    EXPECT_EQ(rp_report().reprojected.load(), 5u);
    EXPECT_EQ(rp_report().fallbacks.load(), 0u);
    EXPECT_EQ(rp_report().older.load(), 3u);
}

TEST_F(RpReproject, RealPicturesComeBackWholeAtTheEnds) {
    // t = 0 with the older frame and t = 1: every pixel, edges included.
    ASSERT_EQ(reproject(0.0f, true), 1);
    std::vector<uint32_t> px = target_pixels();
    for (int y = 0; y < kSH; ++y)
        for (int x = 0; x < kSW; ++x) {
            const Rgb got = unpack(px[size_t(y) * kSW + x]);
            const Rgb want = world(x / kScale + 8, y / kScale, kOlderBlue);
            ASSERT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b) << "t=0 at " << x << "," << y;
        }
    ASSERT_EQ(reproject(1.0f, true), 1);
    px = target_pixels();
    for (int y = 0; y < kSH; ++y)
        for (int x = 0; x < kSW; ++x) {
            const Rgb got = unpack(px[size_t(y) * kSW + x]);
            const Rgb want = world(x / kScale, y / kScale, kNewerBlue);
            ASSERT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b) << "t=1 at " << x << "," << y;
        }
}

TEST_F(RpReproject, DebugModesPaintClassesAndGridSources) {
    add_elements();
    struct Case {
        const char* debug;
        int x, y;
        Rgb want;
    };
    const Case cases[] = {
        {"2", 28, 4, {0, 0, 0}},        // placed plane
        {"2", 4, 3, {255, 0, 128}},     // flat rectangle
        {"2", 21, 15, {255, 255, 0}},   // unplaced sourced triangle
        {"2", 11, 17, {255, 0, 255}},   // moving HUD element
        {"1", 28, 4, {229, 38, 128}},  // fract((28.75, 4.75) / 32), 0.5 on the unmoved grid
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.debug) + " at " + std::to_string(k.x) + "," + std::to_string(k.y));
        setenv("PSX_RP_DEBUG", k.debug, 1);
        rp_free();  // read again at the next use
        make_pictures();
        ASSERT_EQ(reproject(1.0f, true), 1);
        expect_rgb(at(k.x, k.y), k.want, 1);
    }
}

TEST_F(RpReproject, MovingHudShowsAsInTheOlderFrameUnlessTheOlderIsOff) {
    add_elements();
    struct Case {
        const char* noprev;
        Rgb hud;
    };
    const Case cases[] = {
        {nullptr, world(11 + 8, 17, kOlderBlue)},
        {"1", world(11, 17, kNewerBlue)},
        {"0", world(11 + 8, 17, kOlderBlue)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.noprev ? k.noprev : "unset");
        if (k.noprev) setenv("PSX_RP_NOPREV", k.noprev, 1);
        else unsetenv("PSX_RP_NOPREV");
        rp_free();
        make_pictures();
        ASSERT_EQ(reproject(0.75f, true), 1);
        expect_rgb(at(11, 17), k.hud);
        expect_rgb(at(4, 3), world(4, 3, kNewerBlue));  // the flat rectangle stays where it was drawn
    }
}

TEST_F(RpReproject, FramesThatCannotBeWarpedFallBackWithTheStateKept) {
    struct Case {
        const char* name;
        int newer_slot, w;
        int expected_fallbacks;
    };
    const Case cases[] = {
        {"newer picture holds another slot", 5, kW, 1},
        {"picture of another size", 0, kW - 1, 1},
        {"empty rectangle", 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rp_report_reset();
        copies()[0].slot.store(k.newer_slot);
        gl_bind_fb_redirect(GL_FRAMEBUFFER, target_);
        glf.Disable(GL_SCISSOR_TEST);
        glf.ClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glf.Clear(GL_COLOR_BUFFER_BIT);
        gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
        glcap_enable(GL_SCISSOR_TEST);
        glf.Scissor(1, 2, 3, 4);
        glf.Viewport(5, 6, 7, 8);
        const RpFrames f{newer_.slot(kW, kH), nullptr, 0, 1, 1, &fit_, newer_.place.data(), &copies()[0], nullptr};
        EXPECT_EQ(rp_reproject_frames(&f, target_, 0, 0, k.w, kH, kScale, 0.5f, 0.0f), 0);
        EXPECT_EQ(rp_report().fallbacks.load(), uint64_t(k.expected_fallbacks));
        EXPECT_EQ(rp_report().reprojected.load(), 0u);
        EXPECT_TRUE(glcap_is_enabled(GL_SCISSOR_TEST));
        GLint box[4] = {}, view[4] = {};
        glf.GetIntegerv(GL_SCISSOR_BOX, box);
        glf.GetIntegerv(GL_VIEWPORT, view);
        EXPECT_EQ(box[0] * 1000 + box[1] * 100 + box[2] * 10 + box[3], 1234);
        EXPECT_EQ(view[0] * 1000 + view[1] * 100 + view[2] * 10 + view[3], 5678);
        glcap_disable(GL_SCISSOR_TEST);
        expect_rgb(at(16, 12), {0, 255, 0});  // the target untouched
        copies()[0].slot.store(0);
    }
}

TEST_F(RpReproject, StatusReportsTheDepthPassAndTheCounts) {
    ASSERT_EQ(reproject(0.5f, true), 1);
    char text[4096];
    ASSERT_GT(gl_renderer_frame_gen_json(text, sizeof text), 0);
    const std::string s = text;
    EXPECT_NE(s.find("\"rp_older\":1,\"pz_scale\":1.0000"), std::string::npos) << s;
    EXPECT_NE(s.find("\"rp_zn\":6,\"reprojected\":1,\"reproject_fallback\":0"), std::string::npos) << s;
    EXPECT_NE(s.find("\"rp_ms\":[0.000,"), std::string::npos) << s;
}

}  // namespace rp_reproject_test
