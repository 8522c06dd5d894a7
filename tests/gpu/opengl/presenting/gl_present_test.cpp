// The OpenGL renderer with a context: the displayed picture at internal scales 2 and 4 against
// golden pictures, the present's skip rule, screenshots through the front end's hooks, the
// wide-aspect fit, and the present ring with its probe pixels and published geometry.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/gpu/opengl/gl_session.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/interpolation/gl_interpolation.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "gpu/opengl/presenting/gl_readback.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "tests/gpu/software/software_scene_png.h"
#include "support/scratch_dir.h"

namespace gl_present_test {

namespace {

uint16_t rgb(int r, int g, int b) { return uint16_t(r | g << 5 | b << 10); }

class GlWithContext : public GlSessionTest {
protected:
    void start(int scale) {
        ASSERT_TRUE(start_on_black_vram(scale)) << session_->error();
    }
    void TearDown() override {
        gl_present_set_hooks(nullptr);
        gl_present_burst_configure(nullptr, nullptr);
        gl_present_probe_configure(nullptr);
        stop_renderer();
    }
};

// Golden pictures live in tests/data/gl; the picture of each run goes to the scene folder.
void compare_with_golden(int scale) {
    const std::vector<uint32_t> got = gl_test_display(scale);
    ASSERT_FALSE(::testing::Test::HasFailure()) << "the display could not be read";
    const int w = 320 * scale, h = 240 * scale;
    const std::string name = "gl_scene_" + std::to_string(scale) + "x.png";
    scene_png_write(scene_png_folder() + "/" + name, got.data(), w, h);
    std::vector<uint32_t> want;
    int gw = 0, gh = 0;
    ASSERT_TRUE(gl_test_png_read(std::string(PSXZORV_TEST_DATA) + "/gl/" + name, &want, &gw, &gh)) << name;
    ASSERT_EQ(gw, w);
    ASSERT_EQ(gh, h);
    size_t off = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        for (int shift = 0; shift <= 16; shift += 8) {
            const int a = int((got[i] >> shift) & 0xFF), b = int((want[i] >> shift) & 0xFF);
            if (std::abs(a - b) > 8) {
                ++off;
                break;
            }
        }
    }
    // Edge pixels of Gouraud spans may round either way on another driver.
    EXPECT_LE(off, got.size() / 500) << off << " of " << got.size() << " pixels differ from " << name;
}

TEST_F(GlWithContext, SceneAtScale2MatchesItsGoldenPicture) {
    start(2);
    ASSERT_EQ(GL_BACKEND.scale(), 2);
    gl_test_draw_scene(GL_BACKEND);
    compare_with_golden(2);
}

TEST_F(GlWithContext, SceneAtScale4MatchesItsGoldenPicture) {
    start(4);
    ASSERT_EQ(GL_BACKEND.scale(), 4);
    gl_test_draw_scene(GL_BACKEND);
    compare_with_golden(4);
}

TEST_F(GlWithContext, AtScale2ALineCoversExactlyItsPixels) {
    start(2);
    GL_BACKEND.draw_line(10, 10, 10, 10, rgb(31, 31, 31));
    GL_BACKEND.draw_line(20, 5, 23, 5, rgb(31, 0, 0));
    std::vector<uint16_t> out(64 * 16);
    GL_BACKEND.vram_transfer_out(0, 0, 64, 16, out.data());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint16_t want = (x == 10 && y == 10) ? rgb(31, 31, 31) : (y == 5 && x >= 20 && x <= 23) ? rgb(31, 0, 0) : 0;
            EXPECT_EQ(out[size_t(y) * 64 + x], want) << x << "," << y;
        }
}

TEST_F(GlWithContext, UnchangedPresentsAreSkippedUntilInvalidated) {
    start(1);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    gl_renderer_present_probe_reset();
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    uint64_t skipped = 0, presented = 0;
    gl_renderer_present_probe_take(&skipped, &presented, nullptr);
    EXPECT_EQ(skipped, 1u);
    EXPECT_EQ(presented, 0u);

    gl_renderer_present_vram(1, 0, 320, 240, 0, 1);  // the area moved
    GL_BACKEND.fill_rect(300, 200, 4, 4, rgb(1, 2, 3));
    gl_renderer_present_vram(1, 0, 320, 240, 0, 1);  // drawn inside
    EXPECT_EQ(gl_renderer_present_probe_take(&skipped, &presented, nullptr), 0);
    EXPECT_EQ(skipped, 0u);
    EXPECT_EQ(presented, 2u);

    gl_renderer_invalidate_present();
    for (int expected = 8; expected >= 1; --expected) {
        gl_renderer_present_vram(1, 0, 320, 240, 0, 1);
        EXPECT_EQ(gl_renderer_present_probe_take(&skipped, &presented, nullptr), expected - 1);
        EXPECT_EQ(presented, 1u) << expected;
    }
    gl_renderer_present_vram(1, 0, 320, 240, 0, 1);
    gl_renderer_present_probe_take(&skipped, &presented, nullptr);
    EXPECT_EQ(skipped, 1u);
}

// While interpolation paces presents, an unchanged picture is still presented; a gamma change
// forces exactly the next two presents.
TEST_F(GlWithContext, InterpolationAndAGammaChangeKeepUnchangedPresentsRunning) {
    start(1);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    gl_renderer_present_probe_reset();
    testing::internal::CaptureStdout();
    gl_renderer_set_interpolation(1, 0, 144, 0, 59.94);
    testing::internal::GetCapturedStdout();
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    uint64_t skipped = 0, presented = 0;
    gl_renderer_present_probe_take(&skipped, &presented, nullptr);
    EXPECT_EQ(skipped, 0u);
    EXPECT_EQ(presented, 1u);
    gl_renderer_set_interpolation_suspended(1);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    gl_renderer_present_probe_take(&skipped, &presented, nullptr);
    EXPECT_EQ(skipped, 1u);
    gl_interpolation_reset();

    gl_renderer_set_post_gamma(1.5f);
    for (int i = 0; i < 3; ++i) gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    gl_renderer_present_probe_take(&skipped, &presented, nullptr);
    EXPECT_EQ(presented, 2u);
    EXPECT_EQ(skipped, 1u);
    gl_renderer_settings_reset();
}

TEST_F(GlWithContext, ReadsAwayFromTheStaleRectangleNeedNoReadBack) {
    start(1);
    GL_BACKEND.draw_flat_triangle(100, 100, 200, 100, 100, 200, rgb(31, 0, 0));
    const uint64_t before = g_gl_coh.readbacks;
    EXPECT_EQ(GL_BACKEND.vram_read(5, 5), 0);
    std::vector<uint16_t> block(8 * 8);
    GL_BACKEND.vram_transfer_out(0, 0, 8, 8, block.data());
    EXPECT_EQ(g_gl_coh.readbacks, before) << "the CPU copy serves these";
    EXPECT_EQ(GL_BACKEND.vram_read(2000, 5), 0);  // out of range: read back first
    EXPECT_EQ(g_gl_coh.readbacks, before + 1);
    EXPECT_EQ(GL_BACKEND.vram_read(110, 110), rgb(31, 0, 0));
    EXPECT_EQ(g_gl_coh.readbacks, before + 1) << "already current";
    GL_BACKEND.fill_rect(300, 300, 4, 4, rgb(1, 1, 1));
    EXPECT_EQ(GL_BACKEND.vram_read(301, 301), rgb(1, 1, 1));
    EXPECT_EQ(g_gl_coh.readbacks, before + 2);
}

struct ShotLog {
    std::string taken;
    std::vector<std::string> written;
    int width = 0, height = 0;
    int done = -1;
};
ShotLog g_shots;

TEST_F(GlWithContext, AScreenshotIsWrittenThroughTheFrontEndsConfinedWriter) {
    start(1);
    testsupport::ScratchDir dir("gl_shot");
    g_shots = ShotLog{};
    g_shots.taken = dir.file("shot.png");
    GlPresentHooks hooks{};
    hooks.shot_take = [](char* path, int size) {
        if (g_shots.taken.empty() || int(g_shots.taken.size()) >= size) return 0;
        std::snprintf(path, size_t(size), "%s", g_shots.taken.c_str());
        g_shots.taken.clear();
        return 1;
    };
    hooks.shot_done = [](int ok) { g_shots.done = ok; };
    hooks.shot_write = [](const char* path, const uint8_t*, int w, int h) {
        g_shots.written.push_back(path);
        g_shots.width = w;
        g_shots.height = h;
        return 1;
    };
    gl_present_set_hooks(&hooks);
    GL_BACKEND.fill_rect(0, 0, 320, 240, rgb(31, 0, 0));
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    ASSERT_EQ(g_shots.written.size(), 1u);
    EXPECT_EQ(g_shots.written[0], dir.file("shot.png"));
    EXPECT_EQ(g_shots.width, 640);
    EXPECT_EQ(g_shots.height, 480);
    EXPECT_EQ(g_shots.done, 1);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    EXPECT_EQ(g_shots.written.size(), 1u);  // one request, one file
}

TEST_F(GlWithContext, ABurstWritesOneFilePerPresentAtItsEnd) {
    start(1);
    gl_present_burst_configure("3", nullptr);
    testsupport::ScratchDir dir("gl_burst");
    g_shots = ShotLog{};
    g_shots.taken = dir.file("burst");
    GlPresentHooks hooks{};
    hooks.shot_take = [](char* path, int size) {
        if (g_shots.taken.empty()) return 0;
        std::snprintf(path, size_t(size), "%s", g_shots.taken.c_str());
        g_shots.taken.clear();
        return 1;
    };
    hooks.shot_done = [](int ok) { g_shots.done = ok; };
    hooks.shot_write = [](const char* path, const uint8_t*, int, int) {
        g_shots.written.push_back(path);
        return 1;
    };
    hooks.present_forced = [] { return 1; };
    gl_present_set_hooks(&hooks);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    EXPECT_TRUE(g_shots.written.empty()) << "written when the burst is full";
    gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
    EXPECT_EQ(g_shots.written, (std::vector<std::string>{dir.file("burst_00_r_f0.png"), dir.file("burst_01_r_f0.png"),
                                                         dir.file("burst_02_r_f0.png")}));
    EXPECT_EQ(g_shots.done, 1);
}

// What the window showed after the overlays, as the screenshot writer received it (top row first),
// and which overlays the presenter asked for.
struct OverlayLog {
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    std::vector<int> asked;
    float slide = 0.0f;
    bool menu = false;
};
OverlayLog g_overlays;
const std::vector<uint32_t> kGreenStrip(8 * 20, 0xFF00FF00u);  // BGRA bytes: opaque green
const std::vector<uint32_t> kBlueMenu(2 * 2, 0xFF0000FFu);     // opaque blue

// The rewind strip slides up from the bottom edge across the whole width (20 lines tall at 480
// window lines); the host menu covers the whole window and is drawn after the strip.
TEST_F(GlWithContext, RewindStripAndHostMenuAreDrawnOverThePicture) {
    start(1);
    GlPresentHooks hooks{};
    hooks.shot_take = [](char* path, int size) {
        std::snprintf(path, size_t(size), "%s", "overlay.png");
        return 1;
    };
    hooks.shot_write = [](const char*, const uint8_t* rgb, int w, int h) {
        g_overlays.rgb.assign(rgb, rgb + size_t(w) * h * 3);
        g_overlays.width = w;
        g_overlays.height = h;
        return 1;
    };
    hooks.present_forced = [] { return 1; };
    hooks.overlay_image = [](int which, const uint32_t** px, int* w, int* h) {
        g_overlays.asked.push_back(which);
        if (which == kOverlayRewind && g_overlays.slide > 0.0f) {
            *px = kGreenStrip.data();
            *w = 8;
            *h = 20;
            return 1;
        }
        if (which == kOverlayHostMenu && g_overlays.menu) {
            *px = kBlueMenu.data();
            *w = *h = 2;
            return 1;
        }
        return 0;
    };
    hooks.rewind_slide = [] { return g_overlays.slide; };
    gl_present_set_hooks(&hooks);
    GL_BACKEND.fill_rect(0, 0, 320, 240, rgb(31, 0, 0));

    enum { kRed, kGreen, kBlue };
    const struct {
        const char* name;
        float slide;
        bool menu;
        int row;
        int colour;
    } cases[] = {
        {"no overlay: the picture", 0.0f, false, 479, kRed},
        {"half-shown strip: its top half on the last 10 rows", 0.5f, false, 470, kGreen},
        {"half-shown strip: nothing above it", 0.5f, false, 469, kRed},
        {"fully shown strip: its 20 rows", 1.0f, false, 460, kGreen},
        {"fully shown strip: nothing above it", 1.0f, false, 459, kRed},
        {"host menu over the strip", 1.0f, true, 479, kBlue},
        {"host menu over the picture", 1.0f, true, 0, kBlue},
    };
    for (const auto& c : cases) {
        g_overlays = OverlayLog{};
        g_overlays.slide = c.slide;
        g_overlays.menu = c.menu;
        gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
        ASSERT_EQ(g_overlays.width, 640) << c.name;
        ASSERT_EQ(g_overlays.height, 480) << c.name;
        EXPECT_EQ(g_overlays.asked, (std::vector<int>{kOverlayMessages, kOverlayVolume, kOverlayRewind,
                                                      kOverlayHostMenu, kOverlayRecording}))
            << c.name << ": drawn in this order";
        for (int x : {0, 320, 639}) {
            const uint8_t* p = &g_overlays.rgb[(size_t(c.row) * 640 + x) * 3];
            const int channel = c.colour == kRed ? 0 : c.colour == kGreen ? 1 : 2;
            for (int k = 0; k < 3; ++k) EXPECT_EQ(p[k] > 200, k == channel) << c.name << " x " << x << " channel " << k;
        }
    }
}

// Where the rule and its example disagree (a native width of 640 at 16:9 when the widest surface is
// 512), the rule holds: the native width does not fit beside E - 1, so the aspect falls back to 4:3.
TEST_F(GlWithContext, WideAspectFitFollowsTheRule) {
    start(1);
    const GlScaleState saved = g_gl_scale;
    const struct {
        const char* name;
        int limit, scale, a, p, q;
        int changed, want_p, want_q;
    } cases[] = {
        {"640 at 16:9, widest 512: back to 4:3", 16384, 32, 640, 16, 9, 1, 4, 3},
        {"320 at 16:9 fits in 512", 16384, 32, 320, 16, 9, 0, 16, 9},
        {"640 at 21:9, widest 1024: narrowed", 16384, 16, 640, 21, 9, 1, 341, 160},
        {"limit below 512 x scale", 300, 1, 640, 4, 3, 1, 4, 3},
        {"4:3 that fits", 16384, 4, 320, 4, 3, 0, 4, 3},
    };
    for (const auto& c : cases) {
        g_gl_scale.gpu_dim_limit = c.limit;
        g_gl_scale.internal_scale = c.scale;
        int p = c.p, q = c.q;
        EXPECT_EQ(gl_renderer_fit_wide_aspect(c.a, &p, &q), c.changed) << c.name;
        EXPECT_EQ(p, c.want_p) << c.name;
        EXPECT_EQ(q, c.want_q) << c.name;
    }
    g_gl_scale = saved;
}

struct ComposeCall {
    uint32_t kind, scale, w, h, out_w, out_h, a, b;
};
std::vector<ComposeCall> g_composed;

GlPresentRecord last_record() {
    GlPresentRecord rec{};
    const uint64_t total = gl_renderer_pres_total();
    EXPECT_GT(total, 0u);
    EXPECT_EQ(gl_renderer_pres_get(total - 1, &rec), 1);
    return rec;
}

// Each performed present leaves one ring record and publishes its geometry; a skipped one leaves
// neither. With the probe off the pixel and error fields stay 0.
TEST_F(GlWithContext, EachPresentLeavesOneRingRecordAndPublishesItsGeometry) {
    start(2);
    gl_present_probe_configure("0");
    g_composed.clear();
    GlPresentHooks hooks{};
    hooks.telemetry_compose = [](uint32_t kind, uint32_t scale, uint32_t w, uint32_t h, uint32_t ow, uint32_t oh,
                                 uint32_t a, uint32_t b) { g_composed.push_back({kind, scale, w, h, ow, oh, a, b}); };
    gl_present_set_hooks(&hooks);
    GL_BACKEND.fill_rect(0, 0, 1024, 512, rgb(31, 0, 0));
    const uint64_t before = gl_renderer_pres_total();

    gl_renderer_present_vram(16, 8, 320, 240, 0, 1);
    GlPresentRecord rec = last_record();
    EXPECT_EQ(rec.type, 0);
    EXPECT_EQ(rec.frame, uint32_t(gpu_frame_count()));
    EXPECT_EQ((std::vector<int>{rec.src_x, rec.src_y, rec.src_w, rec.src_h}), (std::vector<int>{16, 8, 320, 240}));
    EXPECT_EQ((std::vector<int>{rec.view_x, rec.view_y, rec.view_w, rec.view_h}), (std::vector<int>{0, 0, 640, 480}));
    EXPECT_EQ((std::vector<int>{rec.r, rec.g, rec.b, rec.gl_error, rec.vram_read}), (std::vector<int>(5, 0)));
    ASSERT_EQ(g_composed.size(), 1u);
    const ComposeCall& c = g_composed[0];
    EXPECT_EQ((std::vector<uint32_t>{c.kind, c.scale, c.w, c.h, c.out_w, c.out_h, c.a, c.b}),
              (std::vector<uint32_t>{2, 2, 320, 240, 640, 480, 640, 480}));

    gl_renderer_present_vram(16, 8, 320, 240, 0, 1);  // unchanged: skipped
    EXPECT_EQ(gl_renderer_pres_total(), before + 1);
    EXPECT_EQ(g_composed.size(), 1u);

    // A 160-line CPU picture: two thirds of the fitted height, centred.
    std::vector<uint32_t> picture(size_t(256) * 160, 0xFF00FF00u);
    gl_renderer_present(picture.data(), 256, 160, 0, 1, 0, 0, 0, 0, 0, 0, 0);
    rec = last_record();
    EXPECT_EQ(rec.type, 2);
    EXPECT_EQ((std::vector<int>{rec.src_x, rec.src_y, rec.src_w, rec.src_h}), (std::vector<int>{0, 0, 256, 160}));
    EXPECT_EQ((std::vector<int>{rec.view_x, rec.view_y, rec.view_w, rec.view_h}), (std::vector<int>{0, 80, 640, 320}));
    EXPECT_EQ(g_composed.back().h, 160u);
    EXPECT_EQ(g_composed.back().b, 320u);

    gl_renderer_present_blank();
    rec = last_record();
    EXPECT_EQ(rec.type, 3);
    EXPECT_EQ((std::vector<int>{rec.src_w, rec.src_h, rec.view_w, rec.view_h}), (std::vector<int>{640, 480, 640, 480}));
    EXPECT_EQ(gl_renderer_pres_total(), before + 3);
}

TEST_F(GlWithContext, ThePresentRingHandsOutOnlyRecordsItHolds) {
    start(1);
    gl_renderer_present_blank();
    const uint64_t total = gl_renderer_pres_total();
    GlPresentRecord rec{};
    rec.type = 9;
    EXPECT_EQ(gl_renderer_pres_get(total, &rec), 0) << "not written yet";
    EXPECT_EQ(rec.type, 9) << "left untouched";
    EXPECT_EQ(gl_renderer_pres_get(total - 1, nullptr), 0);
    EXPECT_EQ(gl_renderer_pres_get(total - 1, &rec), 1);
    EXPECT_EQ(rec.type, 3);
}

// With the probe on a VRAM present reads the window pixel at the viewport's centre and the scaled
// surface's pixel at the source's centre; a blank present reads black and no VRAM pixel.
TEST_F(GlWithContext, TheProbeReadsTheWindowAndSurfacePixelsAtTheCentres) {
    start(2);
    gl_present_probe_configure("1");
    GL_BACKEND.fill_rect(0, 0, 1024, 512, rgb(0, 0, 31));
    GL_BACKEND.fill_rect(100 + 160 - 8, 50 + 120 - 8, 16, 16, rgb(31, 0, 0));  // the source's centre
    GL_BACKEND.fill_rect(0, 0, 16, 16, rgb(0, 31, 0));
    gl_renderer_present_vram(100, 50, 320, 240, 0, 1);
    GlPresentRecord rec = last_record();
    EXPECT_EQ(rec.vram_read, 1);
    EXPECT_EQ((std::vector<int>{rec.vram_r, rec.vram_g, rec.vram_b}), (std::vector<int>{248, 0, 0}));
    EXPECT_EQ((std::vector<int>{rec.r, rec.g, rec.b}), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(rec.gl_error, 0);

    gl_renderer_present_blank();
    rec = last_record();
    EXPECT_EQ(rec.vram_read, 0);
    EXPECT_EQ((std::vector<int>{rec.r, rec.g, rec.b, rec.vram_r}), (std::vector<int>(4, 0)));

    gl_present_probe_configure("0");
    gl_renderer_present_vram(100, 50, 320, 240, 0, 1);
    rec = last_record();
    EXPECT_EQ((std::vector<int>{rec.r, rec.vram_r, rec.vram_read}), (std::vector<int>(3, 0))) << "probe off";
}

// The shown picture expands each 5-bit channel k to (k << 3) | (k >> 2), as the software present
// does: white is 255 and mid-grey 132, while the surface keeps k << 3.
TEST_F(GlWithContext, APresentedPictureReplicatesTheHighBitsOfEachChannel) {
    start(1);
    gl_present_probe_configure("1");
    const struct {
        int r, g, b;
        std::vector<int> shown;
    } cases[] = {{31, 31, 31, {255, 255, 255}}, {16, 16, 16, {132, 132, 132}}, {15, 1, 0, {123, 8, 0}},
                 {4, 3, 30, {33, 24, 247}}};
    for (const auto& c : cases) {
        GL_BACKEND.fill_rect(0, 0, 320, 240, rgb(c.r, c.g, c.b));
        gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
        const GlPresentRecord rec = last_record();
        EXPECT_EQ((std::vector<int>{rec.vram_r, rec.vram_g, rec.vram_b}),
                  (std::vector<int>{c.r * 8, c.g * 8, c.b * 8}));
        EXPECT_EQ((std::vector<int>{rec.r, rec.g, rec.b}), c.shown) << c.r << " " << c.g << " " << c.b;
    }
}

}  // namespace

}  // namespace gl_present_test
