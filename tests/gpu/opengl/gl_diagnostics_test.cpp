// Diagnostics of the OpenGL renderer: bounded readers of the event rings and counter tables, the
// performance aggregate, and (with a context) VRAM peeks and the GPU/CPU comparison.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/gpu/opengl/textured/gl_textured_fixture.h"
#include "gpu/opengl/gl_diagnostics.h"
#include "gpu/opengl/gl_gpu_timers.h"
#include "gpu/opengl/gl_internal.h"

namespace gl_diagnostics_test {

namespace {

class GlDiagnostics : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        gl_diagnostics_reset();
        g_gl_timers.on = 0;
        g_gl_coh.coh_total = 0;
        for (auto& table : g_gl_sites)
            for (GlSiteEntry& e : table) e = GlSiteEntry{};
    }
};

TEST_F(GlDiagnostics, CoherenceEventsAreReadableOnlyWhileInTheRing) {
    g_gl_coh.coh_total = 0;
    for (int i = 0; i < 70000; ++i) coh_push(static_cast<uint8_t>(i % 7), i % 1024, 0, i % 1024, 0);
    const uint64_t total = gl_renderer_coh_total();
    ASSERT_EQ(total, 70000u);
    const struct {
        uint64_t index;
        int ok;
    } cases[] = {{total, 0}, {total + 5, 0}, {total - 1, 1}, {total - 65536, 1}, {total - 65537, 0}, {0, 0}};
    for (const auto& c : cases) {
        GlCohEvent e{};
        EXPECT_EQ(gl_renderer_coh_get(c.index, &e), c.ok) << c.index;
        if (c.ok) {
            EXPECT_EQ(e.kind, c.index % 7) << c.index;
            EXPECT_EQ(e.x0, static_cast<int16_t>(c.index % 1024)) << c.index;
        }
    }
}

TEST_F(GlDiagnostics, FlushSitesAreCopiedUpToTheCapacity) {
    g_gl_sites[0][3] = GlSiteEntry{0x0701, 5};
    g_gl_sites[0][9] = GlSiteEntry{0x0202, 2};
    g_gl_sites[1][1] = GlSiteEntry{0x0305, 11};
    int sites[4] = {};
    uint64_t counts[4] = {};
    EXPECT_EQ(gl_renderer_batch_sites(0, sites, counts, 4), 2);
    EXPECT_EQ(sites[0], 0x0701);
    EXPECT_EQ(counts[0], 5u);
    EXPECT_EQ(sites[1], 0x0202);
    EXPECT_EQ(gl_renderer_batch_sites(0, sites, counts, 1), 1);
    EXPECT_EQ(gl_renderer_batch_sites(0, sites, counts, 0), 0);
    EXPECT_EQ(gl_renderer_batch_sites(7, sites, counts, 4), 1);  // any non-zero selector: untextured
    EXPECT_EQ(counts[0], 11u);
}

TEST_F(GlDiagnostics, WidescreenAblationKeepsOnlyZeroToThree) {
    const struct {
        int in, stored;
    } cases[] = {{2, 2}, {7, 0}, {3, 3}, {-1, 0}, {0, 0}};
    for (const auto& c : cases) {
        gl_renderer_set_ws_ablate(c.in);
        EXPECT_EQ(gl_renderer_get_ws_ablate(), c.stored) << c.in;
    }
}

GlPerfRecord record(double interval, double cpu, double gpu_frame, int kind, uint64_t frame) {
    GlPerfRecord r{};
    r.interval_ms = interval;
    r.cpu_ms = cpu;
    r.gpu_frame_ms = gpu_frame;
    r.gpu_present_ms = gpu_frame / 4;
    r.prims = 100;
    r.kind = kind;
    r.frame = frame;
    return r;
}

TEST_F(GlDiagnostics, AggregateIsZeroWithoutGpuTiming) {
    gl_perf_ring_push(record(16, 4, 8, 0, 1));
    double out[18];
    for (double& v : out) v = 99;
    EXPECT_EQ(gl_renderer_perf_aggregate(-1, out), 0);
    for (double v : out) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(gl_renderer_perf_latest_gpu(nullptr, nullptr, nullptr), 0);
}

TEST_F(GlDiagnostics, AggregateFiltersByKindAndCoversOnlyTheLast256Records) {
    g_gl_timers.on = 1;
    // 300 records: the oldest 44 (interval 1000) fall out of the ring.
    for (int i = 0; i < 300; ++i) gl_perf_ring_push(record(i < 44 ? 1000 : (i % 2 ? 20 : 10), 15, i % 2 ? 6 : 2, i % 2, i));
    double out[18];
    EXPECT_EQ(gl_renderer_perf_aggregate(-1, out), 256);
    EXPECT_DOUBLE_EQ(out[0], 256);
    EXPECT_DOUBLE_EQ(out[1], 15);  // mean interval
    EXPECT_DOUBLE_EQ(out[2], 20);  // max interval
    EXPECT_DOUBLE_EQ(out[3], 2.5);  // mean of max(interval - cpu, 0): 0 for 10 ms, 5 for 20 ms
    EXPECT_DOUBLE_EQ(out[9], 100);
    EXPECT_EQ(gl_renderer_perf_aggregate(1, out), 128);
    EXPECT_DOUBLE_EQ(out[5], 6);
    EXPECT_DOUBLE_EQ(out[6], 6);
    EXPECT_DOUBLE_EQ(out[7], 1.5);
    EXPECT_EQ(gl_renderer_perf_aggregate(5, out), 0);
    EXPECT_DOUBLE_EQ(out[0], 0);
}

TEST_F(GlDiagnostics, LatestGpuTimesCarryTheirAgeInFrames) {
    g_gl_timers.on = 1;
    EXPECT_EQ(gl_renderer_perf_latest_gpu(nullptr, nullptr, nullptr), 0);
    gl_perf_ring_push(record(16, 4, 8, 0, 0));
    double frame = 0, present = 0;
    int32_t age = -1;
    EXPECT_EQ(gl_renderer_perf_latest_gpu(&frame, &present, &age), 1);
    EXPECT_DOUBLE_EQ(frame, 8);
    EXPECT_DOUBLE_EQ(present, 2);
    EXPECT_GE(age, 0);
    gl_perf_ring_push(record(16, 4, 8, 0, ~0ull));  // from the future: age 0
    EXPECT_EQ(gl_renderer_perf_latest_gpu(nullptr, nullptr, &age), 1);
    EXPECT_EQ(age, 0);
}

TEST_F(GlDiagnostics, PrimitiveShareIsZeroWithoutPrimitives) {
    g_gl_coh.prims_marked = 0;
    g_gl_coh.textured_tris = 0;
    double share = -1;
    EXPECT_EQ(gl_renderer_perf_prim_split(&share), 0u);
    EXPECT_EQ(share, 0.0);
    g_gl_coh.prims_marked = 8;
    g_gl_coh.textured_tris = 2;
    EXPECT_EQ(gl_renderer_perf_prim_split(&share), 8u);
    EXPECT_DOUBLE_EQ(share, 0.25);
    g_gl_coh.prims_marked = g_gl_coh.textured_tris = 0;
}

TEST_F(GlDiagnostics, ReadsBeforeInitRefuse) {
    uint16_t word = 0;
    EXPECT_EQ(gl_renderer_fbo_peek(0, 0, 1, 1, &word), 0);
    EXPECT_EQ(gl_renderer_vram_diff(nullptr, nullptr, nullptr, nullptr), 0u);
}

using GlDiagnosticsLive = GlTexturedTest<2>;

TEST_F(GlDiagnosticsLive, APeekOutsideVramIsRefused) {
    std::vector<uint16_t> out(64, 0xBEEF);
    const struct {
        int x, y, w, h;
    } cases[] = {{1020, 0, 8, 1}, {-1, 0, 4, 4}, {0, 510, 4, 4}, {0, 0, 0, 4}, {0, 0, 4, -2}};
    for (const auto& c : cases) {
        EXPECT_EQ(gl_renderer_fbo_peek(c.x, c.y, c.w, c.h, out.data()), 0) << c.x << "," << c.y;
        EXPECT_EQ(out[0], 0xBEEF);
    }
}

// A primitive still in the batch must be drawn and packed before the peek reads the raw mirror.
TEST_F(GlDiagnosticsLive, APeekShowsPendingDrawingAndIsLogged) {
    table_->draw_flat_rect(10, 20, 6, 3, 0x7C1F);
    std::vector<uint16_t> out(8 * 5, 0xBEEF);
    ASSERT_EQ(gl_renderer_fbo_peek(9, 19, 8, 5, out.data()), 1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 1 && x <= 6 && y >= 1 && y <= 3;
            EXPECT_EQ(out[size_t(y) * 8 + x] & 0x7FFF, inside ? 0x7C1F : 0) << x << "," << y;
        }
    GlCohEvent e{};
    ASSERT_EQ(gl_renderer_coh_get(gl_renderer_coh_total() - 1, &e), 1);
    EXPECT_EQ(e.kind, 10);
    EXPECT_EQ(e.x0, 9);
    EXPECT_EQ(e.y1, 23);
}

TEST_F(GlDiagnosticsLive, IdenticalCopiesCompareEqual) {
    uint32_t count = 99;
    int32_t box[4] = {};
    EXPECT_EQ(gl_renderer_vram_diff(&count, box, nullptr, nullptr), 1u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(box[0], 1024);
    EXPECT_EQ(box[1], 512);
    EXPECT_EQ(box[2], -1);
    EXPECT_EQ(box[3], -1);
    GlCohEvent e{};
    ASSERT_EQ(gl_renderer_coh_get(gl_renderer_coh_total() - 1, &e), 1);
    EXPECT_EQ(e.kind, 11);
}

// Words changed on the CPU copy behind the renderer's back differ from the GPU's; every 977th is
// sampled starting with the first.
TEST_F(GlDiagnosticsLive, DifferencesAreCountedBoxedAndSampled) {
    gl_renderer_flush_cpu_uploads();  // what set-up wrote is on the GPU; what follows is not
    for (int i = 0; i < 2000; ++i) vram_[size_t(100 + i / 500) * 1024 + 200 + i % 500] = uint16_t(0x0100 + i);
    uint32_t count = 0;
    int32_t box[4] = {};
    int32_t samples[8][2] = {};
    uint16_t values[8][2] = {};
    EXPECT_EQ(gl_renderer_vram_diff(&count, box, samples, values), 4u);
    EXPECT_EQ(count, 2000u);
    EXPECT_EQ(box[0], 200);
    EXPECT_EQ(box[1], 100);
    EXPECT_EQ(box[2], 699);
    EXPECT_EQ(box[3], 103);
    const int sampled[3] = {0, 977, 1954};
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(samples[s][0], 200 + sampled[s] % 500) << s;
        EXPECT_EQ(samples[s][1], 100 + sampled[s] / 500) << s;
        EXPECT_EQ(values[s][0], 0) << s;
        EXPECT_EQ(values[s][1], 0x0100 + sampled[s]) << s;
    }
    for (int i = 0; i < 2000; ++i) vram_[size_t(100 + i / 500) * 1024 + 200 + i % 500] = 0;
}

TEST_F(GlDiagnostics, TheSummaryBoxesThePendingUploads) {
    g_gl_coh.upload_count = 2;
    g_gl_coh.uploads[0] = GlRect{300, 10, 303, 13, 1};
    g_gl_coh.uploads[1] = GlRect{40, 50, 40, 50, 1};
    g_gl_coh.pack = GlRect{1, 2, 3, 4, 1};
    g_gl_coh.cpu_stale = 1;
    uint32_t stale = 9;
    int32_t uploads[5] = {}, pack[5] = {};
    gl_renderer_diag(&stale, uploads, pack);
    EXPECT_EQ(stale, 1u);
    EXPECT_EQ(std::vector<int32_t>(uploads, uploads + 5), (std::vector<int32_t>{2, 40, 10, 303, 50}));
    EXPECT_EQ(std::vector<int32_t>(pack, pack + 5), (std::vector<int32_t>{1, 1, 2, 3, 4}));
    g_gl_coh.upload_count = 0;
    gl_renderer_diag(nullptr, uploads, nullptr);
    EXPECT_EQ(std::vector<int32_t>(uploads, uploads + 5), (std::vector<int32_t>{0, 0, 0, 0, 0}));
    g_gl_coh.pack = GlRect{};
    g_gl_coh.cpu_stale = 0;
}

}  // namespace

}  // namespace gl_diagnostics_test
