// Render passes per guest frame on the OpenGL renderer: plan refusals, a plan within the pass budget,
// the frame entry's passes adding their pictures to one generation, the flip switch and the rate
// activation through the front end's interpolation setters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gpu/backend.h"
#include "gpu/gpu_registers.h"
#include "gpu/memory_hooks.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/interpolation/gl_interp_history.h"
#include "gpu/opengl/interpolation/gl_interpolation.h"
#include "gpu/opengl/interpolation/gl_pass_generations.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "gpu/opengl/render_passes/gl_render_passes.h"
#include "gpu/widescreen/views/ws_render_pass.h"
#include "support/machine/guest_machine.h"
#include "tests/gpu/opengl/gl_session.h"
#include "tests/gpu/widescreen/views/render_pass_fixture.h"

namespace ws_render_pass_frames_test {

namespace {

constexpr double kOutput = 1e9 / 120.0;  // present interval in ticks

int schedule_begin(uint64_t, uint64_t, double, double, double, double) { return 1; }
int schedule_next(uint64_t, uint64_t*, float*) { return 0; }
uint64_t schedule_end() { return 0; }
// A source phase ending a quarter of a present interval after the next present.
int schedule_times(double* next_output, double* output_period, double* phase_end) {
    *next_output = 1000.0;
    *output_period = kOutput;
    *phase_end = 1000.0 + 0.25 * kOutput;
    return 1;
}

std::string g_calls;
int set_rate(uint32_t rate) {
    g_calls += "rate " + std::to_string(rate) + ";";
    return 1;
}
int set_blend(uint32_t mode) {
    g_calls += "blend " + std::to_string(mode) + ";";
    return 1;
}
int set_source(uint32_t source) {
    g_calls += "source " + std::to_string(source) + ";";
    return 1;
}
const char* g_option = "";
int option_value(const char*, const char*, const char*, char* out, unsigned size) {
    std::snprintf(out, size, "%s", g_option);
    return 1;
}

int draws(CPUState* cpu, void*, uint32_t) {
    cpu->write_word(0x1F801810, 0x020000FF);
    cpu->write_word(0x1F801810, 0x00100010);
    cpu->write_word(0x1F801810, 0x00100010);
    return 1;
}

class RenderPassFrames : public RenderPassSessionTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(open_render_passes());
        gl_renderer_set_interpolation(1, 2, 60.0, 120.0, 60.0);
        gl_renderer_set_interpolation_source(1);
        ASSERT_EQ(interp_capture(g_gl.hr_fbo, 1, 0, 0, 64, 48, 0, 1, 0, 0, 0, 0, 1), 2);
        GlPresentHooks hooks{};
        hooks.interp_schedule_begin = schedule_begin;
        hooks.interp_schedule_next = schedule_next;
        hooks.interp_schedule_end = schedule_end;
        hooks.interp_schedule_times = schedule_times;
        gl_present_set_hooks(&hooks);
        RenderPassHostHooks host{};
        host.set_interpolation = set_rate;
        host.set_interpolation_blend = set_blend;
        host.set_interpolation_source = set_source;
        host.option_value = option_value;
        render_pass_set_host_hooks(&host);
        g_calls.clear();
    }
    void TearDown() override {
        render_pass_set_host_hooks(nullptr);
        gl_present_set_hooks(nullptr);
        gl_renderer_set_interpolation(0, 0, 60.0, 0.0, 0.0);
        close_render_passes();
    }
    // One source interval presented and a pass of 4 ms measured since the last plan.
    static void interval_with_pass_time() {
        interp_present_source_interval();
        gl_renderer_pass_note_cost(4000000);
    }
    RenderPassStats stats() {
        RenderPassStats s{};
        render_pass_get_stats(&s);
        return s;
    }

};

TEST_F(RenderPassFrames, PlanRefusals) {
    const struct Row {
        uint32_t rate, lead, capacity;
        bool phases;
    } rows[] = {{0, 0, 16, true}, {9, 0, 16, true}, {1, 9, 16, true}, {1, 0, 0, true}, {1, 0, 16, false}};
    uint32_t phases[16];
    for (const Row& r : rows) {
        interval_with_pass_time();
        EXPECT_EQ(psx_mod_render_pass_plan(r.rate, r.lead, r.phases ? phases : nullptr, r.capacity), 0)
            << r.rate << "/" << r.lead << "/" << r.capacity;
    }
    EXPECT_EQ(psx_mod_render_pass_plan(1, 0, phases, 16), 1);
    // No interpolation phase since that plan, then no pass time to spend.
    EXPECT_EQ(psx_mod_render_pass_plan(1, 0, phases, 16), 0);
    interp_present_source_interval();
    GlPassPlanDiag before{};
    gl_renderer_pass_plan_diag(&before);
    EXPECT_EQ(psx_mod_render_pass_plan(1, 0, phases, 16), 0);
    GlPassPlanDiag d{};
    gl_renderer_pass_plan_diag(&d);
    EXPECT_EQ(d.wanted, 1u);
    EXPECT_EQ(d.zero_credit_refusals, before.zero_credit_refusals + 1);
    EXPECT_EQ(stats().plans_refused, 1u);
    EXPECT_EQ(stats().plans, 1u);
}

TEST_F(RenderPassFrames, AFramePlansAndRunsItsPassesIntoOneGeneration) {
    interval_with_pass_time();
    uint32_t phases[16];
    ASSERT_EQ(psx_mod_render_pass_plan(1, 0, phases, 16), 1);
    EXPECT_EQ(phases[0], 16384u);
    interval_with_pass_time();
    const RenderPassFrameRequest request{20, 1, 0, 0, 0, 64, 48};
    EXPECT_EQ(psx_mod_render_pass_frame(&cpu_, &request, draws, nullptr), 1);
    const RenderPassStats s = stats();
    EXPECT_EQ(s.plans, 2u);
    EXPECT_EQ(s.phases_planned, 2u);
    EXPECT_EQ(s.passes, 1u);
    GlPassBeginDiag d{};
    gl_renderer_pass_begin_diag(&d);
    const PassGeneration& g = *pass_generation_record(d.generation);
    ASSERT_EQ(g.picture_count, 2);
    EXPECT_EQ(g.phases[1], 16384u);
    uint64_t bytes = 0;
    EXPECT_GE(gl_renderer_pass_image_textures(&bytes), 2);
    EXPECT_GE(bytes, 2u * 64 * 48 * 4);
    EXPECT_EQ(g_glb.vram[20 * 1024 + 20], 0u) << "VRAM is put back";
    const RenderPassFrameRequest small{16, 1, 0, 0, 0, 64, 48};
    EXPECT_EQ(psx_mod_render_pass_frame(&cpu_, &small, draws, nullptr), 0);
}

TEST_F(RenderPassFrames, FlipAndRateActivation) {
    EXPECT_EQ(psx_mod_set_render_pass_flip(2), 0);
    EXPECT_EQ(psx_mod_set_render_pass_flip(1), 1);
    EXPECT_EQ(pass_generation_flip_shown(), 1);
    const struct Row {
        const char* option;
        const char* calls;
    } rows[] = {
        {"120", "source 1;blend 2;rate 120;"},
        {"display", "source 1;blend 2;rate 0;"},
        {"12x", "source 1;blend 2;rate 0;"},
    };
    for (const Row& r : rows) {
        g_calls.clear();
        g_option = r.option;
        EXPECT_EQ(psx_mod_activate_render_pass_rate("p", "f", "o", 0), 1) << r.option;
        EXPECT_EQ(g_calls, r.calls) << r.option;
    }
    EXPECT_EQ(pass_generation_flip_shown(), 0);
}

}  // namespace

}  // namespace ws_render_pass_frames_test
