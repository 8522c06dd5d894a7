// Stereo pairs and local layouts on the OpenGL renderer and a guest machine: each eye draws from
// the same starting state and the complete set is published (a pair through the stereo path, a grid
// through the grid path), later eyes reuse the first eye's checkpoint unless PSX_STEREO_BASELINE
// says "0", a refused eye fails the pair with its reason, bad requests are refused, pairs over their
// budget are shed, a render pose is checked field by field and holds only inside its eye, and
// traced pairs leave one frame-trace record each, shed pairs included.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>
#include <vector>

#include "frontend/frame_loop/telemetry/frame_trace.h"
#include "gpu/backend.h"
#include "gpu/gte/gte_render_pose.h"
#include "gpu/gpu_registers.h"
#include "gpu/memory_hooks.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "gpu/opengl/presenting/gl_view_records.h"
#include "gpu/opengl/render_passes/gl_stereo_views.h"
#include "gpu/widescreen/views/ws_pair_trace.h"
#include "gpu/widescreen/views/ws_stereo_pairs.h"
#include "runtime/memory/memory.h"
#include "support/machine/guest_machine.h"
#include "tests/gpu/opengl/gl_session.h"
#include "tests/gpu/widescreen/views/render_pass_fixture.h"

namespace ws_stereo_pairs_test {

namespace {

constexpr uint32_t kRam = 0x80001000;

// Eye n writes RAM (rolled back) and fills a square whose colour tells the eye.
int eye_draws(CPUState* cpu, void*, uint32_t eye) {
    static const uint16_t colours[4] = {0x001F, 0x03E0, 0x7C00, 0x7FFF};
    cpu->write_word(kRam, 0xEEEE0000u | eye);
    GL_BACKEND.fill_rect(16, 16, 16, 16, colours[eye & 3]);
    return 1;
}

int eye_one_declines(CPUState* cpu, void* user, uint32_t eye) { return eye == 1 ? 0 : eye_draws(cpu, user, eye); }

class StereoPairs : public RenderPassSessionTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(open_render_passes());
        // Pairs are timed: on a loaded machine one can take longer than a frame, and the default
        // budget would shed the next. Tests of shedding set a budget of their own.
        psx_mod_stereo_set_budget_ms(999);
        cpu_.write_word(kRam, 7);
    }
    void TearDown() override { close_render_passes(); }
    RenderStereoStats stats() {
        RenderStereoStats s{};
        render_stereo_get_stats(&s);
        return s;
    }
    const RenderPassRequest request_{16, 1, 0, 0, 64, 48};
};

TEST_F(StereoPairs, BothEyesDrawFromTheSameStateAndArePublished) {
    ASSERT_EQ(psx_mod_render_stereo_status(), 0);
    ASSERT_EQ(psx_mod_render_stereo(&cpu_, &request_, eye_draws, nullptr), 1);
    EXPECT_EQ(cpu_.read_word(kRam), 7u) << "each eye is rolled back";
    const RenderStereoStats s = stats();
    EXPECT_EQ(s.published, 1u);
    EXPECT_EQ(s.eye_start_cycle[0], s.eye_start_cycle[1]);
    EXPECT_EQ(s.checkpoints, 1u) << "one full checkpoint";
    EXPECT_EQ(s.checkpoints_reused, 1u) << "the right eye starts from the left eye's";
    GlStereoDiag d{};
    gl_renderer_stereo_diag(&d);
    EXPECT_EQ(d.published, 1);
    EXPECT_EQ(d.pair_id, s.last_published_id);
    EXPECT_EQ(d.width, 64u);
    // The published eyes differ by what each eye drew.
    const GlViewRecord& r = g_gl_views.records[g_gl_views.published_index];
    uint8_t px[2][4] = {};
    for (int eye = 0; eye < 2; ++eye) gl_read_rect(r.framebuffer[eye], 20, 20, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px[eye]);
    EXPECT_GT(px[0][0], 200);
    EXPECT_GT(px[1][1], 200);
    EXPECT_LT(px[1][0], 50);
}

TEST_F(StereoPairs, AGridOfFourViewsIsPublishedThroughTheGridPath) {
    ASSERT_EQ(psx_mod_render_local_grid(&cpu_, &request_, eye_draws, nullptr), 1);
    EXPECT_EQ(g_gl_views.records[g_gl_views.published_index].view_count, 4);
    ASSERT_EQ(psx_mod_render_local_triple(&cpu_, &request_, eye_draws, nullptr), 1);
    EXPECT_EQ(g_gl_views.records[g_gl_views.published_index].view_count, 3);
    ASSERT_EQ(psx_mod_render_local_pair(&cpu_, &request_, eye_draws, nullptr), 1);
    EXPECT_EQ(g_gl_views.records[g_gl_views.published_index].view_count, 2) << "two views take the stereo path";
}

TEST_F(StereoPairs, LaterEyesReuseTheFirstCheckpointUnlessTheBaselineSwitchIsOff) {
    ASSERT_EQ(psx_mod_render_local_grid(&cpu_, &request_, eye_draws, nullptr), 1);
    RenderStereoStats s = stats();
    EXPECT_EQ(s.checkpoints, 1u);
    EXPECT_EQ(s.checkpoints_reused, 3u);
    EXPECT_EQ(s.checkpoint_ram_bytes, uint64_t(g_psx_ram_size)) << "reused checkpoints copy no RAM";
    EXPECT_EQ(cpu_.read_word(kRam), 7u);
    // A failed eye leaves nothing to reuse: the next pair starts with a full checkpoint again.
    EXPECT_EQ(psx_mod_render_stereo(&cpu_, &request_, eye_one_declines, nullptr), 0);
    ASSERT_EQ(psx_mod_render_stereo(&cpu_, &request_, eye_draws, nullptr), 1);
    s = stats();
    EXPECT_EQ(s.checkpoints, 3u);
    EXPECT_EQ(s.checkpoints_reused, 5u);
    ::setenv("PSX_STEREO_BASELINE", "0", 1);
    render_pass_reset_session();
    const int published = psx_mod_render_stereo(&cpu_, &request_, eye_draws, nullptr);
    ::unsetenv("PSX_STEREO_BASELINE");
    ASSERT_EQ(published, 1);
    s = stats();
    EXPECT_EQ(s.checkpoints, 2u) << "every eye takes a full checkpoint";
    EXPECT_EQ(s.checkpoints_reused, 0u);
}

TEST_F(StereoPairs, RefusalsAndFailures) {
    EXPECT_EQ(psx_mod_render_stereo(&cpu_, &request_, eye_one_declines, nullptr), 0);
    RenderStereoStats s = stats();
    EXPECT_STREQ(s.last_failed_reason, "eye_refused_or_discarded");
    EXPECT_EQ(s.last_failed_eye, 1);
    EXPECT_EQ(s.failed, 1u);
    for (uint32_t frames : {0u, 9u}) {
        const RenderPassRequest bad{16, frames, 0, 0, 64, 48};
        EXPECT_EQ(psx_mod_render_stereo(&cpu_, &bad, eye_draws, nullptr), 0) << frames;
        EXPECT_STREQ(stats().reason, "arguments");
    }
    const RenderPassRequest beyond{16, 1, 1000, 0, 64, 48};
    EXPECT_EQ(psx_mod_render_local_grid(&cpu_, &beyond, eye_draws, nullptr), 0);
    EXPECT_EQ(stats().refused, 3u);
}

TEST_F(StereoPairs, PairsOverTheirBudgetAreShed) {
    psx_mod_stereo_set_budget_ms(0.0001);
    ASSERT_EQ(psx_mod_render_stereo(&cpu_, &request_, eye_draws, nullptr), 1);
    EXPECT_EQ(stats().budget_source, 1);
    EXPECT_EQ(psx_mod_render_stereo(&cpu_, &request_, eye_draws, nullptr), 0) << "the average is over budget";
    RenderStereoStats s = stats();
    EXPECT_EQ(s.shed, 1u);
    EXPECT_EQ(s.shedding, 1);
    EXPECT_EQ(s.shed_streak, 1u);
    psx_mod_stereo_reset_budget();
    EXPECT_EQ(psx_mod_render_stereo(&cpu_, &request_, eye_draws, nullptr), 1) << "the default budget of a frame";
    EXPECT_EQ(render_pass_stereo_pair_fresh(100, 124, 1), 1);
    EXPECT_EQ(render_pass_stereo_pair_fresh(100, 125, 1), 0);
    EXPECT_EQ(render_pass_stereo_pair_fresh(100, 99, 1), 0);
}

TEST_F(StereoPairs, ACapturedPairIsReadBackLeftEyeFirst) {
    std::vector<uint8_t> rgba(64 * 48 * 8 - 1, 0xAB);
    EXPECT_EQ(psx_mod_render_capture_rgba_pair(&cpu_, &request_, eye_draws, nullptr, nullptr, rgba.data(),
                                               rgba.size()),
              0)
        << "one byte short";
    EXPECT_EQ(render_pass_pair_counts().checkpoints, 0u) << "no eye ran";
    rgba.resize(64 * 48 * 8);
    ASSERT_EQ(psx_mod_render_capture_rgba_pair(&cpu_, &request_, eye_draws, nullptr, nullptr, rgba.data(),
                                               rgba.size()),
              1);
    const size_t at = (size_t(20) * 64 + 20) * 4, right = size_t(64) * 48 * 4;
    EXPECT_GT(rgba[at], 200) << "the left eye's red";
    EXPECT_GT(rgba[right + at + 1], 200) << "the right eye's green";
    EXPECT_EQ(cpu_.read_word(kRam), 7u);
    GlStereoDiag d{};
    gl_renderer_stereo_diag(&d);
    EXPECT_EQ(d.published, 0) << "a capture publishes nothing";
}

struct PoseCase {
    const char* name;
    void (*change)(RenderPose*);
    int accepted;
};

RenderPose valid_pose() {
    RenderPose p{};
    p.size = sizeof p;
    p.rotation[0] = p.rotation[4] = p.rotation[8] = 4096;
    p.translation[0] = 100;
    return p;
}

const PoseCase kPoses[] = {
    {"plain", [](RenderPose*) {}, 1},
    {"short record", [](RenderPose* p) { p->size = 175; }, 0},
    {"rotation beyond one", [](RenderPose* p) { p->rotation[3] = 4097; }, 0},
    {"rotation at minus one", [](RenderPose* p) { p->rotation[3] = -4096; }, 1},
    {"translation beyond range", [](RenderPose* p) { p->translation[2] = -65537; }, 0},
    {"projection flag 2", [](RenderPose* p) { p->projection = 2; }, 0},
    {"projection without focal lengths", [](RenderPose* p) { p->projection = 1; }, 0},
    {"projection", [](RenderPose* p) { p->projection = 1, p->focal[0] = p->focal[1] = 300; }, 1},
    {"projection reserved set",
     [](RenderPose* p) { p->projection = 1, p->focal[0] = p->focal[1] = 300, p->reserved = 1; }, 0},
    {"unused projection values", [](RenderPose* p) { p->focal[0] = -5, p->reserved = 7; }, 1},
    {"precise flag 2", [](RenderPose* p) { p->precise = 2; }, 0},
    {"precise rotation beyond", [](RenderPose* p) { p->precise = 1, p->precise_rotation[0] = 1.002; }, 0},
    {"precise rotation NaN", [](RenderPose* p) { p->precise = 1, p->precise_rotation[4] = NAN; }, 0},
    {"precise translation beyond", [](RenderPose* p) { p->precise = 1, p->precise_translation[1] = 65537.0; }, 0},
    {"precise", [](RenderPose* p) { p->precise = 1, p->precise_rotation[0] = 1.0, p->precise_translation[0] = 5; }, 1},
    {"unused precise values", [](RenderPose* p) { p->precise_rotation[0] = INFINITY; }, 1},
};

std::vector<int> g_pose_results;
GteRenderPose g_pose_seen{};

// Eye 0 offers every pose of the table and keeps the GTE pose the last accepted one left.
int eye_sets_poses(CPUState* cpu, void* user, uint32_t eye) {
    if (eye == 0) {
        for (const PoseCase& c : kPoses) {
            RenderPose p = valid_pose();
            c.change(&p);
            g_pose_results.push_back(psx_mod_render_view(&p));
        }
        gte_render_pose_get(&g_pose_seen);
    }
    return eye_draws(cpu, user, eye);
}

TEST_F(StereoPairs, ARenderPoseIsCheckedAndHoldsOnlyInsideItsEye) {
    RenderPose outside = valid_pose();
    EXPECT_EQ(psx_mod_render_view(&outside), 0) << "outside a pass";
    EXPECT_EQ(psx_mod_render_view(nullptr), 0);
    GteRenderPose before{};
    gte_render_pose_get(&before);
    g_pose_results.clear();
    ASSERT_EQ(psx_mod_render_stereo(&cpu_, &request_, eye_sets_poses, nullptr), 1);
    ASSERT_EQ(g_pose_results.size(), std::size(kPoses));
    for (size_t i = 0; i < std::size(kPoses); ++i) EXPECT_EQ(g_pose_results[i], kPoses[i].accepted) << kPoses[i].name;
    // The last case was accepted: its rotation, translation and precise flag reached the GTE, the
    // precise values it left unused did not.
    EXPECT_EQ(g_pose_seen.enable, 1);
    EXPECT_EQ(g_pose_seen.rotation[0], 4096);
    EXPECT_EQ(g_pose_seen.view[0], 100);
    EXPECT_EQ(g_pose_seen.transform_enable, 0);
    EXPECT_EQ(g_pose_seen.transform[0], 0.0);
    GteRenderPose after{};
    gte_render_pose_get(&after);
    EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0) << "the eye's transaction put the pose back";
}

// Eye 0 marks a mod stage around a short wait and leaves a note.
int eye_marks_a_stage(CPUState* cpu, void* user, uint32_t eye) {
    if (eye == 0) {
        psx_mod_frame_trace_stage_begin(22);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        psx_mod_frame_trace_stage_end(22);
        psx_mod_frame_trace_note("world drawn");
    }
    return eye_draws(cpu, user, eye);
}

class TracedPairs : public StereoPairs {
protected:
    void SetUp() override {
        psx_frame_trace_unconfigure_for_test();
        RenderPairTraceHooks hooks{};
        hooks.enabled = psx_frame_trace_enabled;
        hooks.open = psx_frame_trace_open;
        hooks.add = psx_frame_trace_add;
        hooks.attempt = psx_frame_trace_attempt;
        hooks.result = psx_frame_trace_result;
        hooks.draw = psx_frame_trace_draw;
        hooks.eye_cycles = psx_frame_trace_eye_cycles;
        hooks.gpu_sample = psx_frame_trace_gpu_sample;
        hooks.flag = psx_frame_trace_flag;
        hooks.note = psx_frame_trace_note;
        hooks.commit = psx_frame_trace_commit;
        hooks.restart = psx_frame_trace_reset;
        render_pair_trace_set_hooks(&hooks);
        StereoPairs::SetUp();
        psx_frame_trace_set_enabled(1);
    }
    void TearDown() override {
        StereoPairs::TearDown();
        render_pair_trace_set_hooks(nullptr);
        psx_frame_trace_reset();
        psx_frame_trace_unconfigure_for_test();
    }
    std::vector<PsxFrameTraceRecord> records() {
        std::vector<PsxFrameTraceRecord> r(8);
        r.resize(size_t(psx_frame_trace_read(r.data(), int(r.size()))));
        return r;
    }
};

TEST_F(TracedPairs, EachPairLeavesOneRecordShedPairsIncluded) {
    psx_mod_frame_trace_stage_begin(22);  // outside an eye: no mark
    psx_mod_frame_trace_stage_end(22);
    ASSERT_EQ(psx_mod_render_stereo(&cpu_, &request_, eye_marks_a_stage, nullptr), 1);
    std::vector<PsxFrameTraceRecord> r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].flags & PSX_FRAME_TRACE_PUBLISHED, PSX_FRAME_TRACE_PUBLISHED);
    EXPECT_EQ(r[0].flags & PSX_FRAME_TRACE_SCENE, PSX_FRAME_TRACE_SCENE) << "the mod's note";
    EXPECT_STREQ(r[0].note, "world drawn");
    EXPECT_EQ(r[0].flags & PSX_FRAME_TRACE_BASELINE_REUSED, PSX_FRAME_TRACE_BASELINE_REUSED) << "the right eye";
    EXPECT_EQ(r[0].pair_id, stats().last_published_id);
    EXPECT_EQ(r[0].eye_failed, -1);
    EXPECT_GE(r[0].stages_us[22], 300u) << "the mod's stage inside eye 0";
    EXPECT_GT(r[0].stages_us[kTracePairTotal], 0u);
    EXPECT_GT(r[0].stages_us[kTraceEyeBeginLeft + 1] + r[0].stages_us[kTraceEyeBeginRight + 1], 0u) << "eye spans";
    // Over budget the next pair is shed: its record is committed at once, so that the pair after
    // the streak gets a record of its own.
    psx_mod_stereo_set_budget_ms(0.0001);
    ASSERT_EQ(psx_mod_render_stereo(&cpu_, &request_, eye_draws, nullptr), 0);
    psx_mod_stereo_reset_budget();
    ASSERT_EQ(psx_mod_render_stereo(&cpu_, &request_, eye_one_declines, nullptr), 0);
    r = records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[1].flags & (PSX_FRAME_TRACE_SHED | PSX_FRAME_TRACE_STALE), PSX_FRAME_TRACE_SHED | PSX_FRAME_TRACE_STALE);
    EXPECT_EQ(r[1].shed, 1u);
    EXPECT_EQ(r[2].flags & (PSX_FRAME_TRACE_FAILED | PSX_FRAME_TRACE_SHED), PSX_FRAME_TRACE_FAILED);
    EXPECT_STREQ(r[2].failure, "eye_refused_or_discarde") << "the reason's first 23 characters";
    EXPECT_EQ(r[2].eye_failed, 1);
    EXPECT_EQ(r[2].attempt, 3u);
}

std::vector<std::pair<int, int>> g_probes;
std::vector<uint32_t> g_seen;
void read_probes() { g_seen = gl_test_window_rgb(g_probes); }

// In the 640 x 480 window the two views fill 640 x 240 at y 120, each view 320 x 240: the square at
// (16..32, 16..32) of the 64 x 48 picture lies around (120, 240) of its view.
TEST_F(StereoPairs, APublishedPairIsPresentedSideBySideAndAGridInQuarters) {
    GlPresentHooks hooks{};
    hooks.present_done = read_probes;
    gl_present_set_hooks(&hooks);
    ASSERT_EQ(psx_mod_set_stereo_presentation(1), 1);
    ASSERT_EQ(psx_mod_render_stereo(&cpu_, &request_, eye_draws, nullptr), 1);
    g_probes = {{120, 240}, {440, 240}, {320, 60}};
    ASSERT_EQ(gl_renderer_present_vram(0, 0, 64, 48, 0, 0), 1);
    EXPECT_EQ(g_seen, (std::vector<uint32_t>{0xFF0000u, 0x00FF00u, 0u})) << "left eye red, right eye green";
    ASSERT_EQ(psx_mod_set_local_grid_presentation(1), 1);
    ASSERT_EQ(psx_mod_render_local_grid(&cpu_, &request_, eye_draws, nullptr), 1);
    // Quarters of 320 x 240: the square sits around (120, 100) from each view's top.
    g_probes = {{120, 380}, {440, 380}, {120, 140}, {440, 140}};
    ASSERT_EQ(gl_renderer_present_vram(0, 0, 64, 48, 0, 0), 1);
    EXPECT_EQ(g_seen, (std::vector<uint32_t>{0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu}));
    gl_present_set_hooks(nullptr);
}

}  // namespace

}  // namespace ws_stereo_pairs_test
