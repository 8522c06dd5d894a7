// The OpenGL wide present: a wide surface shown in the window (its margins and the 4:3 picture in
// its centre band), the keys and widths that present nothing, the skip of an unchanged present with
// its ring record, and the present recorded for the render thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>
#include <vector>

#include "tests/gpu/opengl/gl_session.h"
#include "gpu/backend.h"
#include "gpu/diagnostics/gpu_timeline.h"
#include "gpu/opengl/gl_diagnostics.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "gpu/opengl/presenting/gl_present_record.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/render_thread/gl_rt_backend.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"

namespace gl_present_wide_test {

namespace {

constexpr uint16_t kRed15 = 0x801F, kBlue15 = 0x8000 | (31 << 10);

// The window (640 x 480, filled by the 4:3 fit) shows 400 native columns: the left margin of 40
// columns covers window x 0..63, the centre band x 64..575.
const std::vector<std::pair<int, int>> kProbes = {{10, 240}, {320, 240}, {630, 240}};

std::vector<uint32_t> g_seen;
void read_probes() { g_seen = gl_test_window_rgb(kProbes); }

// What the render thread showed, read through the screenshot hooks before its swap.
struct Shot {
    int wanted = 0;
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
};
Shot g_shot;
int shot_take(char* path, int size) {
    if (g_shot.wanted <= 0) return 0;
    --g_shot.wanted;
    std::snprintf(path, size_t(size), "wide.png");
    return 1;
}
void shot_done(int) {}
int shot_write(const char*, const uint8_t* rgb, int w, int h) {
    g_shot.rgb.assign(rgb, rgb + size_t(w) * size_t(h) * 3);
    g_shot.w = w;
    g_shot.h = h;
    return 1;
}

bool is_red(uint32_t rgb) { return (rgb >> 16) > 200 && (rgb & 0xFFFF) == 0; }
bool is_blue(uint32_t rgb) { return (rgb & 0xFF) > 200 && (rgb >> 8) == 0; }

class GlPresentWide : public GlSessionTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(start_on_black_vram(2)) << session_->error();
        gr_install_table(&GL_BACKEND, GR_BACKEND_OPENGL);
        gl_wide_reset();
        gl_renderer_set_wide_fast(1);
        install_hooks(read_probes);
        g_seen.clear();
        g_shot = Shot{};
    }
    void TearDown() override {
        gl_renderer_render_thread_stop();
        gl_present_set_hooks(nullptr);
        gl_wide_reset();
        gl_renderer_set_wide_fast(1);
        stop_renderer();
        gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
    }
    // present_done reads the window; it runs on the emulation thread, so it stays unset while the
    // render thread owns the context.
    static void install_hooks(void (*present_done)()) {
        GlPresentHooks hooks{};
        hooks.present_done = present_done;
        hooks.shot_take = shot_take;
        hooks.shot_done = shot_done;
        hooks.shot_write = shot_write;
        gl_present_set_hooks(&hooks);
    }
    static const GpuBackend& table() { return *gl_backend_get(); }
    // A red wide surface for the display buffer at x = key with the blue VRAM picture for its centre.
    static void draw_wide_picture(int key = 0) {
        table().fill_rect(0, 0, 1024, 512, kBlue15);
        table().wide_configure(400, 40);
        table().wide_clear(key, 0, 512, kRed15);
    }
};

// The key (the display buffer's VRAM x) is what the present state, the present record and the
// timeline carry; the coherence event spans the surface's columns.
TEST_F(GlPresentWide, TheSurfaceIsShownWithItsMarginsAndItsCentre) {
    constexpr int kKey = 320;
    draw_wide_picture(kKey);
    gl_renderer_present_probe_reset();
    const uint64_t coh = gl_renderer_coh_total(), timeline = gpu_timeline_total();
    ASSERT_EQ(gl_renderer_present_wide_fbo(kKey, 8, 232, 0), 1);
    ASSERT_EQ(g_seen.size(), kProbes.size()) << "the present reached the swap";
    EXPECT_TRUE(is_red(g_seen[0])) << std::hex << g_seen[0] << ": the left margin";
    EXPECT_TRUE(is_blue(g_seen[1])) << std::hex << g_seen[1] << ": the centre band";
    EXPECT_TRUE(is_red(g_seen[2])) << std::hex << g_seen[2] << ": the right margin";
    uint64_t presented = 0;
    gl_renderer_present_probe_take(nullptr, &presented, nullptr);
    EXPECT_EQ(presented, 1u);
    EXPECT_EQ(g_gl_present.state_word, 1);
    EXPECT_EQ((std::vector<int>{g_gl_present.last_x, g_gl_present.last_y, g_gl_present.last_w, g_gl_present.last_h}),
              (std::vector<int>{kKey, 8, 400, 232}));
    GlPresentRecord rec{};
    ASSERT_EQ(gl_renderer_pres_get(gl_renderer_pres_total() - 1, &rec), 1);
    EXPECT_EQ(rec.type, 1);
    EXPECT_EQ((std::vector<int>{rec.src_x, rec.src_y, rec.src_w, rec.src_h}), (std::vector<int>{kKey, 8, 400, 232}));
    const auto last_coh = [&](int kind) {
        GlCohEvent e{};
        for (uint64_t i = gl_renderer_coh_total(); i > coh; --i)
            if (gl_renderer_coh_get(i - 1, &e) == 1 && e.kind == kind) return std::vector<int>{e.x0, e.y0, e.x1, e.y1};
        return std::vector<int>{};
    };
    EXPECT_EQ(last_coh(8), (std::vector<int>{0, 8, 399, 239}));
    const auto last_timeline = [&](uint32_t kind, uint64_t from) {
        GpuTimelineEvent e{};
        for (uint64_t i = gpu_timeline_total(); i > from; --i)
            if (gpu_timeline_get(i - 1, &e) == 1 && e.kind == kind) return std::vector<uint32_t>{e.a, e.b};
        return std::vector<uint32_t>{};
    };
    const uint32_t where = uint32_t(kKey) | 8u << 16;
    EXPECT_EQ(last_timeline(6, timeline), (std::vector<uint32_t>{1, where}));
    // The unchanged present, once the countdown has run out, is skipped under the same key.
    while (g_gl_present.countdown > 0) gl_renderer_present_wide_fbo(kKey, 8, 232, 0);
    const uint64_t before_skip = gpu_timeline_total();
    ASSERT_EQ(gl_renderer_present_wide_fbo(kKey, 8, 232, 0), 1);
    EXPECT_EQ(last_timeline(7, before_skip), (std::vector<uint32_t>{1, where}));
}

TEST_F(GlPresentWide, NoSurfaceForTheKeyOrNoWidthPresentsNothing) {
    const struct {
        const char* name;
        int width, key;
    } cases[] = {{"another key", 400, 320}, {"no wide width", 0, 0}};
    for (const auto& c : cases) {
        gl_wide_reset();
        table().wide_configure(400, 40);
        table().wide_clear(0, 0, 512, kRed15);
        if (c.width == 0) table().wide_configure(0, 0);
        gl_renderer_present_probe_reset();
        const uint64_t total = gl_renderer_pres_total();
        g_seen.clear();
        EXPECT_EQ(gl_renderer_present_wide_fbo(c.key, 0, 240, 0), 0) << c.name;
        EXPECT_TRUE(g_seen.empty()) << c.name;
        EXPECT_EQ(gl_renderer_pres_total(), total) << c.name;
    }
}

// An unchanged wide present is skipped; drawing anywhere in its rows, even outside the display
// buffer's columns, or presenting other rows shows it again.
TEST_F(GlPresentWide, AnUnchangedPresentIsSkippedUntilItsRowsChange) {
    draw_wide_picture();
    ASSERT_EQ(gl_renderer_present_wide_fbo(0, 0, 240, 0), 1);
    while (g_gl_present.countdown > 0) gl_renderer_present_wide_fbo(0, 0, 240, 0);
    gl_renderer_present_wide_fbo(0, 0, 240, 0);
    const struct {
        const char* name;
        int fill_x, fill_y, y;
        bool skipped;
    } steps[] = {{"unchanged", -1, 0, 0, true},
                 {"drawn in its rows far right", 900, 100, 0, false},
                 {"unchanged again", -1, 0, 0, true},
                 {"drawn below its rows", 0, 300, 0, true},
                 {"other rows", -1, 0, 8, false}};
    for (const auto& s : steps) {
        if (s.fill_x >= 0) table().fill_rect(s.fill_x, s.fill_y, 4, 4, kRed15);
        gl_renderer_present_probe_reset();
        EXPECT_EQ(gl_renderer_present_wide_fbo(0, s.y, 240, 0), 1) << s.name;
        uint64_t skipped = 0, presented = 0;
        gl_renderer_present_probe_take(&skipped, &presented, nullptr);
        EXPECT_EQ(skipped, s.skipped ? 1u : 0u) << s.name;
        EXPECT_EQ(presented, s.skipped ? 0u : 1u) << s.name;
    }
}

// While the render thread runs, the present is recorded as ring operation 32 (an unknown key is
// refused on the emulation side) and the render thread shows the same picture.
TEST_F(GlPresentWide, TheRecordedPresentIsShownByTheRenderThread) {
    install_hooks(nullptr);
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    draw_wide_picture();
    const uint64_t recorded = rth_presents_recorded();
    EXPECT_EQ(gl_renderer_present_wide_fbo(320, 0, 240, 0), 0);
    EXPECT_EQ(rth_presents_recorded(), recorded);
    g_shot.wanted = 1;
    EXPECT_EQ(gl_renderer_present_wide_fbo(0, 0, 240, 0), 1);
    EXPECT_EQ(rth_presents_recorded(), recorded + 1);
    rt_drain();
    gl_renderer_render_thread_stop();
    ASSERT_EQ(g_shot.w, 640);
    ASSERT_EQ(g_shot.h, 480);
    // The shot's rows run top-down; row 240 is the window's middle either way.
    const auto at = [](int x, int y) {
        const uint8_t* p = &g_shot.rgb[(size_t(y) * size_t(g_shot.w) + size_t(x)) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    for (const auto& [x, y] : kProbes) {
        const uint32_t got = at(x, y);
        EXPECT_TRUE(x == 320 ? is_blue(got) : is_red(got)) << x << ": " << std::hex << got;
    }
}

// A recorded present whose surface went before its turn shows the display's VRAM area when the
// record carries the band's width, and nothing without it.
TEST_F(GlPresentWide, ARecordWhoseSurfaceWentShowsTheVramArea) {
    table().fill_rect(0, 0, 1024, 512, kBlue15);
    const struct {
        const char* name;
        int band;
        bool shown;
    } cases[] = {{"with the band's width", 320, true}, {"without it", 0, false}};
    for (const auto& c : cases) {
        install_hooks(nullptr);
        rth_present_begin();
        g_shot = Shot{};
        g_shot.wanted = 1;
        PresentRecordHeader header{};
        const int args[] = {0, 0, 240, 0, c.band};
        std::copy(std::begin(args), std::end(args), header.args);
        header.arg_count = 5;
        rth_present_payload(kOpPresentWide, &header);
        ASSERT_EQ(g_shot.w == 640, c.shown) << c.name;
        if (!c.shown) continue;
        const uint8_t* centre = &g_shot.rgb[(size_t(240) * 640 + 320) * 3];
        EXPECT_TRUE(is_blue(uint32_t(centre[0]) << 16 | uint32_t(centre[1]) << 8 | centre[2])) << c.name;
    }
}

}  // namespace

}  // namespace gl_present_wide_test
