// Precise NCLIP: the exact sign, the native-wide and zero-result hooks with their vertex checks,
// geometry correction of MAC0, the render-view sign, the statistics and the placement of the two
// tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gpu/enhancements.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gte/gte_nclip.h"
#include "gpu/gte/gte_render_pose.h"
#include "gpu/render_pass.h"
#include "gpu/gte/gte_precision.h"
#include "gpu/widescreen/culling/ws_cull.h"
#include "gpu/widescreen/ws_title_config.h"
#include "gte_test_support.h"
#include "tests/gpu/pgxp/pgxp_fixture.h"
#include "runtime/clock/clock.h"
#include "runtime/memory/memory.h"
#include "tests/gpu/widescreen/widescreen_fixture.h"

namespace gte_nclip_test {

namespace {

using pgxptest::fx;
using pgxptest::word;

struct Vertex {
    int16_t sx, sy;   // the integer screen position in SXYi
    double px, py;    // its precise position
};

struct Tri {
    Vertex v[3];
};

std::vector<GteNclipStatsEntry> site_entries() {
    std::vector<GteNclipStatsEntry> out(256);
    out.resize(size_t(gte_nclip_site_stats(out.data(), 256)));
    return out;
}

std::vector<GteNclipStatsEntry> function_entries() {
    std::vector<GteNclipStatsEntry> out(256);
    out.resize(size_t(gte_nclip_func_stats(out.data(), 256)));
    return out;
}

const GteNclipStatsEntry* find(const std::vector<GteNclipStatsEntry>& entries, uint32_t key) {
    for (const GteNclipStatsEntry& e : entries)
        if (e.words[0] == key) return &e;
    return nullptr;
}

// The three precise counters, which run for the whole process.
struct Counters {
    uint64_t attempts = 0, unavailable = 0, mismatches = 0;
};

Counters counters() {
    Counters c;
    gte_nclip_precise_stats(&c.attempts, &c.unavailable, &c.mismatches);
    return c;
}

uint32_t home_slot(uint32_t key) { return (key * 0x9E3779B1u) >> 24; }

class PreciseNclip : public wsgpu::WsTest {
protected:
    void SetUp() override {
        WsTest::SetUp();
        pgxptest::reset();
        gte_set_exact_only(0);
        gpu_ws_set_full_2d(1);  // every frame is a wide frame
        wide(1);
        gpu_ws_set_precise_nclip(1);
        ASSERT_EQ(gpu_ws_precise_nclip_enabled(), 1);
        gte_nclip_exact_set_enabled(1);
        gte_nclip_stats_reset();
        gte_precision_timeline_invalidate();
        g_debug_last_store_pc = 0x80012340;
    }
    void TearDown() override {
        gte_set_exact_only(0);
        gte_geometry_correction_set(0);
        gpu_ws_set_precise_nclip(0);
        gte_nclip_exact_set_enabled(1);
        gte_nclip_stats_reset();
        gte_precision_timeline_invalidate();
        pgxptest::reset();
        g_debug_last_store_pc = 0;
        WsTest::TearDown();
    }

    // Loads SXY0..2 and SZ1..3, gives the three words their precise shadows (unless shadows is
    // false) and runs NCLIP; returns MAC0.
    int32_t nclip(const Tri& t, bool shadows = true, uint16_t z = 200, uint16_t h = 100) {
        rig.ctrl(26, h);
        for (int i = 0; i < 3; ++i) {
            rig.data(17 + i, z);
            rig.data(12 + i, word(t.v[i].sx, t.v[i].sy));
        }
        for (int i = 0; i < 3; ++i)
            if (shadows)
                pgxp_test_seed_gte_sxy(i, word(t.v[i].sx, t.v[i].sy), int32_t(fx(t.v[i].px)), int32_t(fx(t.v[i].py)), z,
                                       1);
        rig.run(gte_command(kNCLIP));
        return int32_t(rig.rd(24));
    }

    GteRig rig;
};

// MAC0 5, precise area negative.
const Tri kFlipped = {{{0, 0, 0, 0}, {5, 0, 5, 0}, {0, 1, 0, -1}}};
// MAC0 0 (collinear words), precise area positive, every vertex consistent and reliable.
const Tri kFlatPositive = {{{100, 0, 100, 0}, {100, 10, 100.5, 10}, {100, 20, 100, 20}}};
// MAC0 0, vertex 0 saturated at 0x3FF with precise x 1100, precise area positive.
const Tri kFlatClipped = {{{0x3FF, 0, 1100, 0}, {0x3FF, 10, 1100, 10}, {0x3FF, 20, 1099, 20}}};

TEST_F(PreciseNclip, ExactSignTakesThePreciseSignOfTheSameResult) {
    for (int exact_only : {0, 1}) {
        SCOPED_TRACE(exact_only);
        gte_set_exact_only(exact_only);
        gte_nclip_stats_reset();
        ASSERT_EQ(nclip(kFlipped), 5);
        EXPECT_EQ(gte_nclip_exact_sign(5, 0x80020000), -1);
        EXPECT_EQ(gte_nclip_exact_sign(6, 0x80020000), 1);
        const auto sites = site_entries();
        ASSERT_EQ(sites.size(), 1u);
        EXPECT_EQ(sites[0].words[0], 0x80020000u);
        EXPECT_EQ(sites[0].words[1], 2u);  // calls
        EXPECT_EQ(sites[0].words[2], 1u);  // corrected
        EXPECT_EQ(sites[0].words[3], 1u);  // uncorrected
        EXPECT_EQ(sites[0].words[4], uint32_t(frame_));
    }
    gte_nclip_exact_set_enabled(0);
    EXPECT_EQ(gte_nclip_exact_sign(5, 0x80020000), 1);
}

TEST_F(PreciseNclip, ExactSignWithoutAPreciseSignKeepsTheIntegerOne) {
    const Counters before = counters();
    nclip(kFlipped, false);
    EXPECT_EQ(gte_nclip_exact_sign(5, 0x80020000), 1);
    EXPECT_EQ(gte_nclip_exact_sign(0, 0x80020000), 0);
    EXPECT_EQ(site_entries()[0].words[3], 2u);
    EXPECT_EQ(counters().attempts, before.attempts);
    EXPECT_EQ(counters().unavailable, before.unavailable + 1);
}

TEST_F(PreciseNclip, ZeroResultIsForgottenByAnyLaterGteAccessOrANewEpoch) {
    struct Case {
        const char* name;
        void (*between)(GteRig&);
        int expected;
    } cases[] = {
        {"nothing", [](GteRig&) {}, 1},
        {"a command", [](GteRig& r) { r.run(gte_command(kAVSZ3)); }, 0},
        {"mtc2", [](GteRig& r) { r.data(8, 0x100); }, 0},
        {"ctc2", [](GteRig& r) { r.ctrl(29, 0x100); }, 0},
        {"savestate load", [](GteRig&) { gte_precision_timeline_invalidate(); }, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(nclip(kFlatPositive), 0) << c.name;
        c.between(rig);
        EXPECT_EQ(gte_nclip_zero_positive(0, 0x80030000), c.expected) << c.name;
    }
    const auto sites = site_entries();
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0].words[1], 5u);  // calls
    EXPECT_EQ(sites[0].words[2], 1u);  // kept
    EXPECT_EQ(sites[0].words[3], 4u);  // not eligible
}

TEST_F(PreciseNclip, VertexChecksDecideTheNativeWideAndZeroMarks) {
    struct Case {
        const char* name;
        Tri tri;
        uint16_t z;
        int native_wide, zero_positive;
    } cases[] = {
        {"inside the screen", kFlatPositive, 200, 0, 1},
        {"clipped at 0x3FF", kFlatClipped, 200, 1, 0},
        {"at 0x3FF, precise x 1023", {{{0x3FF, 0, 1023, 0}, {0x3FF, 10, 1023.5, 10}, {0x3FF, 20, 1023, 20}}}, 200, 0, 0},
        {"clipped at -0x400", {{{-0x400, 0, -1100, 0}, {-0x400, 10, -1100, 10}, {-0x400, 20, -1101, 20}}}, 200, 1, 0},
        {"clipped beyond 4095", {{{0x3FF, 0, 5000, 0}, {0x3FF, 10, 5000, 10}, {0x3FF, 20, 4999, 20}}}, 200, 0, 0},
        {"precise y off its word", {{{100, 0, 100, 1}, {100, 10, 100.5, 10}, {100, 20, 100, 20}}}, 200, 0, 0},
        {"precise x off its word", {{{100, 0, 101, 0}, {100, 10, 100.5, 10}, {100, 20, 100, 20}}}, 200, 0, 0},
        {"depth below h / 2", kFlatPositive, 49, 0, 0},
        {"depth at h / 2 is not reliable", kFlatPositive, 50, 0, 0},
        {"depth just above h / 2", kFlatPositive, 51, 0, 1},
        {"y saturated", {{{100, -0x400, 100, -0x400}, {100, 10, 100.5, 10}, {100, 20, 100, 20}}}, 200, 0, 0},
    };
    for (const Case& c : cases) {
        const int32_t mac0 = nclip(c.tri, true, c.z);
        int32_t sign = 0;
        EXPECT_EQ(gte_nclip_native_wide_sign(mac0, &sign), c.native_wide) << c.name;
        if (c.native_wide) {
            EXPECT_EQ(sign, 1) << c.name;
        }
        EXPECT_EQ(gte_nclip_zero_positive(mac0, 0x80030000), c.zero_positive) << c.name;
    }
}

TEST_F(PreciseNclip, NativeWideSignsBelongToTheirResultAndEpoch) {
    const int32_t mac0 = nclip(kFlatClipped);
    int32_t sign = 0;
    EXPECT_EQ(gte_nclip_native_wide_sign(mac0 + 1, &sign), 0);
    EXPECT_EQ(gte_nclip_native_wide_previous_sign(mac0, &sign), 0);
    const int32_t next = nclip(kFlipped);
    EXPECT_EQ(gte_nclip_native_wide_sign(next, &sign), 0);
    ASSERT_EQ(gte_nclip_native_wide_previous_sign(mac0, &sign), 1);
    EXPECT_EQ(sign, 1);
    gte_precision_timeline_invalidate();
    EXPECT_EQ(gte_nclip_native_wide_previous_sign(mac0, &sign), 0);

    nclip(kFlatClipped);
    ASSERT_EQ(gte_replay_side_effects_begin(), 1);
    EXPECT_EQ(gte_nclip_native_wide_sign(mac0, &sign), 0);
    gte_replay_side_effects_end();
    EXPECT_EQ(gte_nclip_native_wide_sign(mac0, &sign), 1);
}

TEST_F(PreciseNclip, PreciseOptionOffTakesNoPreciseSign) {
    gpu_ws_set_precise_nclip(0);
    const Counters before = counters();
    nclip(kFlipped);
    EXPECT_EQ(gte_nclip_exact_sign(5, 0x80020000), 1);
    EXPECT_EQ(counters().attempts, before.attempts);
    EXPECT_EQ(counters().unavailable, before.unavailable);
}

TEST_F(PreciseNclip, GeometryCorrectionReplacesAContradictedSign) {
    // Words (0,0), (24,1), (17,1) give MAC0 7; lifting vertex 1 changes the precise area.
    struct Case {
        const char* name;
        double py1;
        int culling;
        int32_t mac0;
    } cases[] = {
        {"area -1.5 x 2^32", 1.5, 1, -2},
        {"area below 2^31", 1.4375, 1, -1},
        {"culling off", 1.5, 0, 7},
        {"same sign", 1.0, 1, 7},
    };
    gpu_ws_set_precise_nclip(0);
    gte_geometry_correction_set(1);
    for (const Case& c : cases) {
        pgxp_set_culling(c.culling);
        const Tri t = {{{0, 0, 0, 0}, {24, 1, 24, c.py1}, {17, 1, 17, 1}}};
        EXPECT_EQ(nclip(t), c.mac0) << c.name;
        EXPECT_EQ(rig.rc(31) & 0x80000000u, 0u) << c.name;
    }
}

TEST_F(PreciseNclip, FunctionTableCountsMismatchesAndEdgeTriangles) {
    const Counters before = counters();
    g_debug_last_store_pc = 0;
    nclip(kFlipped);            // mismatch
    g_debug_last_store_pc = 1;
    nclip(kFlatClipped);        // edge triangle, MAC0 0 with a positive area: a mismatch too
    g_debug_last_store_pc = 0x80015550;
    nclip(kFlatPositive, false);  // no precise sign: not counted
    const auto functions = function_entries();
    ASSERT_EQ(functions.size(), 1u);
    EXPECT_EQ(functions[0].words[0], 1u);
    EXPECT_EQ(functions[0].words[1], 2u);
    EXPECT_EQ(functions[0].words[2], 2u);
    EXPECT_EQ(functions[0].words[3], 1u);
    EXPECT_EQ(functions[0].words[4], uint32_t(frame_));
    const Counters after = counters();
    EXPECT_EQ(after.attempts - before.attempts, 2u);
    EXPECT_EQ(after.unavailable - before.unavailable, 1u);
    EXPECT_EQ(after.mismatches - before.mismatches, 2u);
}

TEST_F(PreciseNclip, ResetEmptiesTheTablesAndKeepsThePreciseCounters) {
    const Counters before = counters();
    nclip(kFlipped);
    gte_nclip_exact_sign(5, 0x80020000);
    gte_nclip_stats_reset();
    EXPECT_TRUE(site_entries().empty());
    EXPECT_TRUE(function_entries().empty());
    EXPECT_EQ(counters().attempts, before.attempts + 1);
    EXPECT_EQ(counters().mismatches, before.mismatches + 1);
}

TEST_F(PreciseNclip, TablesPlaceByHashProbeForwardAndOverflow) {
    // Two keys whose home is slot 255: the second wraps to slot 0 and is listed first.
    std::vector<uint32_t> last_slot;
    for (uint32_t key = 2; last_slot.size() < 2; ++key)
        if (home_slot(key) == 255) last_slot.push_back(key);
    gte_nclip_exact_sign(1, last_slot[0]);
    gte_nclip_exact_sign(1, last_slot[1]);
    auto sites = site_entries();
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[0].words[0], last_slot[1]);
    EXPECT_EQ(sites[1].words[0], last_slot[0]);

    GteNclipStatsEntry one[1];
    EXPECT_EQ(gte_nclip_site_stats(one, 1), 1);
    EXPECT_EQ(gte_nclip_site_stats(one, 0), 0);

    gte_nclip_stats_reset();
    for (uint32_t key = 1; key <= 257; ++key) gte_nclip_exact_sign(1, key);
    EXPECT_EQ(site_entries().size(), 256u);
    EXPECT_EQ(find(site_entries(), 257), nullptr);
    gte_nclip_stats_reset();
    gte_nclip_exact_sign(1, 257);
    EXPECT_NE(find(site_entries(), 257), nullptr) << "the reset made room again";
}

TEST_F(PreciseNclip, ReplayAndSiteZeroAreNotCounted) {
    nclip(kFlipped);
    ASSERT_EQ(gte_replay_side_effects_begin(), 1);
    EXPECT_EQ(gte_nclip_exact_sign(5, 0x80020000), -1);
    gte_replay_side_effects_end();
    gte_nclip_exact_sign(5, 0);
    EXPECT_TRUE(site_entries().empty());
}

TEST_F(PreciseNclip, NativeWideBranchSitesTakeTheirOutcomeFromThePreciseSign) {
    const uint32_t zero_at = 0x80030000, blez = 0x18800010;                 // blez a0
    const uint32_t at[] = {0x80030100, 0x80030200}, words[] = {0x1C800010,  // bgtz a0
                                                               0x04800010};  // bltz a0 (previous NCLIP)
    psx_mod_set_native_wide_nclip_zero_sites(&zero_at, &blez, 1);
    psx_mod_set_native_wide_nclip_sites(at, words, 2);
    psx_mod_set_native_wide_nclip_previous_site(at[1], words[1]);

    nclip(kFlatPositive);
    EXPECT_EQ(psx_ws_nclip_branch(zero_at, blez, 3, 1), 1);  // a non-zero result keeps the branch
    EXPECT_EQ(psx_ws_nclip_branch(zero_at, blez, 0, 1), 0);  // rescued: not taken
    nclip(kFlatClipped);
    EXPECT_EQ(psx_ws_nclip_branch(at[0], words[0], 0, 0), 1);  // rescued: precise sign positive
    EXPECT_EQ(psx_ws_nclip_branch(at[0], words[0], 0, 1), 1);  // already the outcome: no rescue
    nclip(kFlipped);
    EXPECT_EQ(psx_ws_nclip_branch(at[1], words[1], 0, 1), 0);  // rescued from the previous NCLIP
    EXPECT_EQ(psx_ws_nclip_branch(at[0], words[0], 0, 0), 0);  // the last NCLIP is not native-wide
    EXPECT_EQ(psx_ws_nclip_branch(at[0] + 4, words[0], 0, 0), 0);
    EXPECT_EQ(psx_ws_nclip_branch(at[0], words[1], 0, 0), 0);
    EXPECT_EQ(gpu_ws_native_wide_nclip_rescues(), 3u);

    nclip(kFlatClipped);
    gpu_ws_set_precise_nclip(0);
    EXPECT_EQ(psx_ws_nclip_branch(at[0], words[0], 0, 0), 0);
    EXPECT_EQ(gpu_ws_native_wide_nclip_rescues(), 3u);
}

std::map<std::string, uint32_t> g_mod_counters;

void count_mod(const char* name, uint32_t amount) { g_mod_counters[name] += amount; }

// NCLIP in a projective render pass: the sign of the determinant of the vertices' projection
// records replaces a contradicted MAC0, with the "vr.nclip.render.*" counters.
class RenderViewNclip : public ::testing::Test {
protected:
    void SetUp() override {
        pgxptest::reset();
        gte_set_exact_only(0);
        gpu_ws_set_precise_nclip(0);
        g_mod_counters.clear();
        GpuHostHooks hooks{};
        hooks.mod_counter_add = count_mod;
        gpu_set_host_hooks(&hooks);
        GteRenderPose pose{};
        pose.projection = 1;
        gte_render_pose_set(&pose);
        psx_mod_set_render_projective(1);
        ASSERT_EQ(gpu_render_projective_begin(), 1);
        g_psx_render_pass_active = 1;
    }
    void TearDown() override {
        g_psx_render_pass_active = 0;
        gpu_render_projective_end();
        psx_mod_set_render_projective(0);
        const GteRenderPose zero{};
        gte_render_pose_set(&zero);
        gpu_set_host_hooks(nullptr);
        g_mod_counters.clear();
        pgxptest::reset();
    }

    struct Point {
        int16_t sx, sy;  // the integer word
        float rx, ry;    // its projection record, depth 1
    };

    // NCLIP on three words whose shadows carry projection records (only the first `records`).
    int32_t nclip(const Point (&v)[3], int records = 3) {
        for (int i = 0; i < 3; ++i) rig.data(12 + i, word(v[i].sx, v[i].sy));
        for (int i = 0; i < 3; ++i) {
            pgxp_gte_push_sxy(int32_t(fx(v[i].sx)), int32_t(fx(v[i].sy)), 100, word(v[i].sx, v[i].sy));
            if (i < records) pgxp_gte_set_projection(v[i].rx, v[i].ry, 1.0f, 1.0f);
        }
        rig.run(gte_command(kNCLIP));
        return int32_t(rig.rd(24));
    }

    GteRig rig;
};

TEST_F(RenderViewNclip, ProjectionRecordsDecideTheSign) {
    struct Case {
        const char* name;
        Point v[3];
        int records;
        int32_t mac0;
        std::map<std::string, uint32_t> counters;
    } cases[] = {
        {"records agree", {{0, 0, 0, 0}, {5, 0, 5, 0}, {0, 1, 0, 1}}, 3, 5,
         {{"total", 1}, {"precise", 1}, {"positive", 1}}},
        {"records contradict", {{0, 0, 0, 0}, {5, 0, 5, 0}, {0, 1, 0, -1}}, 3, -1,
         {{"total", 1}, {"precise", 1}, {"corrected", 1}, {"negative", 1}}},
        {"records say front, words say back", {{0, 0, 0, 0}, {0, 1, 5, 0}, {5, 0, 0, 1}}, 3, 1,
         {{"total", 1}, {"precise", 1}, {"corrected", 1}, {"positive", 1}}},
        {"determinant 0 keeps MAC0", {{0, 0, 0, 0}, {5, 0, 1, 0}, {0, 1, 2, 0}}, 3, 5,
         {{"total", 1}, {"precise", 1}, {"positive", 1}}},
        {"determinant 0 and MAC0 0", {{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 2, 0}}, 3, 0,
         {{"total", 1}, {"precise", 1}, {"zero", 1}}},
        {"a record missing", {{0, 0, 0, 0}, {5, 0, 5, 0}, {0, 1, 0, -1}}, 2, 5,
         {{"total", 1}, {"miss", 1}, {"positive", 1}}},
    };
    for (const Case& c : cases) {
        g_mod_counters.clear();
        EXPECT_EQ(nclip(c.v, c.records), c.mac0) << c.name;
        std::map<std::string, uint32_t> expected;
        for (const auto& [name, n] : c.counters) expected["vr.nclip.render." + name] = n;
        EXPECT_EQ(g_mod_counters, expected) << c.name;
    }
}

TEST_F(RenderViewNclip, OnlyAProjectivePassWithTheOverrideCorrects) {
    const Point contradicted[3] = {{0, 0, 0, 0}, {5, 0, 5, 0}, {0, 1, 0, -1}};
    struct Case {
        const char* name;
        void (*change)();
    } cases[] = {
        {"no render pass", [] { g_psx_render_pass_active = 0; }},
        {"override off", [] {
             const GteRenderPose zero{};
             gte_render_pose_set(&zero);
         }},
    };
    for (const Case& c : cases) {
        c.change();
        g_mod_counters.clear();
        EXPECT_EQ(nclip(contradicted), 5) << c.name;
        EXPECT_TRUE(g_mod_counters.empty()) << c.name;
    }
}

}  // namespace

}  // namespace gte_nclip_test
