// Local views: the local layouts, the mode switches and the grid publish; the picture each present
// leaves repeated in the local layout, read back from the window.
#include <gtest/gtest.h>

#include <vector>

#include "tests/gpu/opengl/gl_session.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/presenting/gl_local_views.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/presenting/gl_view_records.h"

namespace gl_local_views_test {

namespace {

bool same(const GlLayoutRect& a, const GlLayoutRect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

TEST(LocalLayout, AreasAndViewsByMode) {
    const struct {
        int mode, ww, wh;
        GlLayoutRect area;
        std::vector<GlLayoutRect> views;
    } rows[] = {
        {2, 1920, 1080, {0, 180, 1920, 720}, {{0, 180, 960, 720}, {960, 180, 960, 720}}},
        {3, 1920, 1080, {240, 0, 1440, 1080},
         {{240, 540, 720, 540}, {960, 540, 720, 540}, {240, 0, 720, 540}, {960, 0, 720, 540}}},
        {4, 1920, 1080, {240, 0, 1440, 1080}, {{240, 540, 720, 540}, {960, 540, 720, 540}, {600, 0, 720, 540}}},
        // Wide windows are limited by their height; odd halves give the right and top views the rest.
        {2, 1000, 300, {100, 0, 800, 300}, {{100, 0, 400, 300}, {500, 0, 400, 300}}},
        {3, 641, 481, {0, 0, 641, 480},
         {{0, 240, 320, 240}, {320, 240, 321, 240}, {0, 0, 320, 240}, {320, 0, 321, 240}}},
        {4, 643, 1000, {0, 259, 643, 482}, {{0, 500, 321, 241}, {321, 500, 322, 241}, {161, 259, 321, 241}}},
        // Stereo side by side lays out like the pair.
        {1, 800, 600, {0, 150, 800, 300}, {{0, 150, 400, 300}, {400, 150, 400, 300}}},
    };
    for (const auto& r : rows) {
        GlLayoutRect area, views[4];
        const int n = local_layout(r.mode, r.ww, r.wh, &area, views);
        ASSERT_EQ(n, static_cast<int>(r.views.size())) << r.mode;
        EXPECT_TRUE(same(area, r.area)) << r.mode << " " << r.ww << "x" << r.wh << ": " << area.x << "," << area.y
                                        << " " << area.w << "x" << area.h;
        for (int i = 0; i < n; ++i) {
            EXPECT_TRUE(same(views[i], r.views[static_cast<size_t>(i)]))
                << r.mode << " " << r.ww << "x" << r.wh << " view " << i << ": " << views[i].x << "," << views[i].y
                << " " << views[i].w << "x" << views[i].h;
        }
    }
}

class LocalViewRecords : public ::testing::Test {
protected:
    void SetUp() override { g_gl_views = GlViews{}; }
    void TearDown() override { g_gl_views = GlViews{}; }
    // Stages views with the mask, each w x h (view 1 may differ).
    static void stage(uint32_t mask, int w = 320, int h = 240, int w1 = 320) {
        GlViewRecord& s = gl_views_staging();
        s.staged_mask = mask;
        for (int i = 0; i < 4; ++i) {
            s.width[i] = i == 1 ? w1 : w;
            s.height[i] = h;
        }
    }
};

TEST_F(LocalViewRecords, GridPublishNeedsExactlyTheFirstCountViewsOfOneSize) {
    const struct {
        uint32_t mask;
        int count, w1, want;
    } rows[] = {
        {0b111, 3, 320, 1},   {0b1111, 4, 320, 1}, {0b1011, 3, 320, 0}, {0b1111, 3, 320, 0},
        {0b111, 4, 320, 0},   {0b11, 2, 320, 0},   {0b11111, 5, 320, 0}, {0b111, 3, 321, 0},
        {0b1111, 4, 256, 0},
    };
    const int32_t offsets[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (const auto& r : rows) {
        g_gl_views = GlViews{};
        stage(r.mask, 320, 240, r.w1);
        const int staging = 1 - g_gl_views.published_index;
        EXPECT_EQ(gl_renderer_local_grid_publish(77, 1234, offsets, r.count), r.want) << r.mask << " " << r.count;
        EXPECT_EQ(g_gl_views.published, r.want);
        EXPECT_EQ(g_gl_views.published_index, r.want ? staging : 1 - staging) << "the records swap on a publish";
        if (r.want) {
            const GlViewRecord& p = g_gl_views.records[g_gl_views.published_index];
            EXPECT_EQ(p.pair_id, 77u);
            EXPECT_EQ(p.guest_cycle, 1234u);
            EXPECT_EQ(p.view_count, r.count);
            EXPECT_EQ(p.offsets[r.count - 1][2], offsets[r.count * 3 - 1]);
        }
    }
}

TEST_F(LocalViewRecords, ARefusedPublishKeepsThePublishedSet) {
    stage(0b1111);
    ASSERT_EQ(gl_renderer_local_grid_publish(1, 10, nullptr, 4), 1);
    const int published = g_gl_views.published_index;
    stage(0b1011);
    EXPECT_EQ(gl_renderer_local_grid_publish(2, 20, nullptr, 3), 0);
    EXPECT_EQ(g_gl_views.published, 1);
    EXPECT_EQ(g_gl_views.published_index, published);
    EXPECT_EQ(g_gl_views.records[published].pair_id, 1u);
}

TEST_F(LocalViewRecords, OnlyAModeChangeDropsThePublishedViews) {
    using Switch = int (*)(int);
    const struct {
        Switch first, second;
        int on2, mode, kept;
    } rows[] = {
        {gl_renderer_local_grid_set_presentation, gl_renderer_local_grid_set_presentation, 1, 3, 1},
        {gl_renderer_local_grid_set_presentation, gl_renderer_local_triple_set_presentation, 1, 4, 0},
        {gl_renderer_local_triple_set_presentation, gl_renderer_local_pair_set_presentation, 1, 2, 0},
        {gl_renderer_local_pair_set_presentation, gl_renderer_local_pair_set_presentation, 0, 0, 0},
        {gl_renderer_local_pair_set_presentation, gl_renderer_local_pair_set_presentation, 1, 2, 1},
    };
    for (const auto& r : rows) {
        g_gl_views = GlViews{};
        EXPECT_EQ(r.first(1), 1);
        stage(0b1111);
        ASSERT_EQ(gl_renderer_local_grid_publish(5, 50, nullptr, 4), 1);
        stage(0b11);
        EXPECT_EQ(r.second(r.on2), 1);
        EXPECT_EQ(g_gl_views.mode, r.mode);
        EXPECT_EQ(g_gl_views.published, r.kept);
        EXPECT_EQ(gl_views_staging().staged_mask, r.kept ? 0b11u : 0u);
        EXPECT_EQ(g_gl_views.records[g_gl_views.published_index].staged_mask, r.kept ? 0b1111u : 0u);
    }
}

// The window's pixel (bottom-left origin) just before the swap of the next present.
std::vector<std::pair<int, int>> g_probes;
std::vector<uint32_t> g_seen;
void read_probes() { g_seen = gl_test_window_rgb(g_probes); }

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kBlack = 0;

class LocalViewsWindow : public GlSessionTest {
protected:
    void SetUp() override {
        GlPresentHooks hooks{};
        hooks.present_done = read_probes;
        ASSERT_TRUE(start_presenting(1, hooks)) << session_->error();
        g_seen.clear();
    }
    void TearDown() override {
        gl_present_set_hooks(nullptr);
        g_gl_views = GlViews{};
        stop_renderer();
    }
};

// A 64 x 48 picture, its left half red and its right half blue.
std::vector<uint32_t> halves() {
    std::vector<uint32_t> p(size_t(64) * 48);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) p[size_t(y) * 64 + x] = x < 32 ? 0xFFFF0000u : 0xFF0000FFu;
    }
    return p;
}

TEST_F(LocalViewsWindow, EveryPresentIsRepeatedInTheLocalLayout) {
    // 640 x 480 window: the pair fills 640 x 240 at y 120, the grid the whole window in quarters.
    const struct {
        int mode;
        std::vector<std::pair<int, int>> probes;
        std::vector<uint32_t> want;
        GlLayoutRect viewport;
    } rows[] = {
        {0, {{160, 240}, {480, 240}}, {kRed, kBlue}, {0, 192, 640, 96}},  // 48 lines keep their height
        {2, {{80, 240}, {240, 240}, {400, 240}, {560, 240}, {320, 60}, {320, 420}},
         {kRed, kBlue, kRed, kBlue, kBlack, kBlack}, {0, 120, 640, 240}},
        {3, {{80, 360}, {240, 360}, {400, 120}, {560, 120}}, {kRed, kBlue, kRed, kBlue}, {0, 0, 640, 480}},
        {4, {{80, 360}, {560, 360}, {60, 120}, {200, 120}, {400, 120}}, {kRed, kBlue, kBlack, kRed, kBlue},
         {0, 0, 640, 480}},
    };
    const std::vector<uint32_t> picture = halves();
    for (const auto& r : rows) {
        g_gl_views = GlViews{};
        g_gl_views.mode = r.mode;
        g_probes = r.probes;
        gl_renderer_present(picture.data(), 64, 48, 0, 1, 0, 0, 0, 0, 0, 0, 0);
        EXPECT_EQ(g_seen, r.want) << "mode " << r.mode;
        GlPresentRecord rec{};
        ASSERT_EQ(gl_renderer_pres_get(gl_renderer_pres_total() - 1, &rec), 1);
        EXPECT_TRUE(same(GlLayoutRect{rec.view_x, rec.view_y, rec.view_w, rec.view_h}, r.viewport))
            << "mode " << r.mode << ": the recorded viewport is the layout area, got " << rec.view_x << ","
            << rec.view_y << " " << rec.view_w << "x" << rec.view_h;
    }
}

}  // namespace

}  // namespace gl_local_views_test
