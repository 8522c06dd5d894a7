// Frame generation's calls on the OpenGL render thread, with the machinery's double: the frame
// boundary notes the guest's pace and raises the guest-late flag, the present step sees each present
// first (with the ordinary rule's drop decision) and may take it over, and handing the context over
// shows the held real frame, resets the capture history and drops the frame's cost measurement.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "support/eventually.h"
#include "tests/gpu/opengl/framegen/fg_machinery_double.h"
#include "tests/gpu/opengl/gl_session.h"
#include "gpu/backend.h"
#include "gpu/opengl/framegen/fg_capture.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"
#include "gpu/widescreen/ws_title_config.h"

namespace gl_render_thread_fg_test {

namespace {

std::atomic<int> g_composed{0};  // ordinary presents that reached the window

void composed(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { ++g_composed; }

class GlRenderThreadFg : public GlSessionTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(start_on_black_vram(1)) << session_->error();
        gr_install_table(&GL_BACKEND, GR_BACKEND_OPENGL);
        fg_double_reset();
        g_composed = 0;
        GlPresentHooks hooks{};
        hooks.telemetry_compose = composed;
        gl_present_set_hooks(&hooks);
        gl_renderer_set_frame_generation(1);
        ASSERT_EQ(gl_renderer_frame_generation(), 1);
        gl_renderer_frame_gen_configure(120.0, 50.0);
        ASSERT_EQ(gl_renderer_render_thread_start(8), 1);
    }
    void TearDown() override {
        fg_double().hold = 0;
        gl_renderer_set_frame_generation(0);
        gl_renderer_render_thread_stop();
        gpu_ws_set_nw_flat_backdrop(0);
        glb_wide_configure(0, 0);
        gl_renderer_render_thread_measure(0);
        rth_guest_late_take();
        gl_renderer_frame_gen_configure(0.0, 59.94);
        fg_double_reset();
        gl_present_set_hooks(nullptr);
        stop_renderer();
        gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
    }
    static const GpuBackend& table() { return *gl_backend_get(); }
    // One guest frame: a triangle in the displayed buffer, its present and the frame boundary.
    static void frame(uint16_t colour) {
        table().set_draw_area(0, 0, 319, 239);
        table().draw_flat_triangle(0, 0, 300, 10, 20, 200, colour);
        gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
        gl_renderer_render_thread_frame_boundary();
    }
    static std::vector<int> behind_flags() {
        std::lock_guard<std::mutex> lock(fg_double().mutex);
        std::vector<int> flags;
        for (const auto& s : fg_double().steps) flags.push_back(s.behind);
        return flags;
    }
};

TEST_F(GlRenderThreadFg, TheFrameBoundaryNotesThePaceAndALateGuestReachesTheRenderThread) {
    FgMachineryDouble& d = fg_double();
    const double before = double(rt_now_ns()) * 1e-9;
    gl_renderer_render_thread_frame_boundary();
    const double after = double(rt_now_ns()) * 1e-9;
    ASSERT_EQ(d.pace_notes, 1);
    EXPECT_GE(d.now_s, before);
    EXPECT_LE(d.now_s, after);
    EXPECT_DOUBLE_EQ(d.period_s, 1.0 / 50.0);
    EXPECT_DOUBLE_EQ(d.slack_s, 2.0 / 50.0);
    EXPECT_EQ(rth_guest_late_take(), 0) << "on time";

    d.late = 1;
    gl_renderer_render_thread_frame_boundary();
    EXPECT_EQ(rth_guest_late_take(), 1);
    EXPECT_EQ(rth_guest_late_take(), 0) << "taken once";

    // The render thread's present step takes the flag with the next present.
    gl_renderer_render_thread_frame_boundary();
    d.late = 0;
    frame(0x7C00);
    rt_drain();
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        ASSERT_EQ(d.steps.size(), 1u);
        EXPECT_EQ(d.steps[0].guest_late, 1);
    }
    EXPECT_EQ(rth_guest_late_take(), 0);

    // Off, the pace is not noted and a raised flag is lowered; on again, the pacer starts afresh.
    d.late = 1;
    gl_renderer_render_thread_frame_boundary();
    d.late = 0;
    const int notes = d.pace_notes;
    gl_renderer_set_frame_generation(0);
    gl_renderer_render_thread_frame_boundary();
    EXPECT_EQ(d.pace_notes, notes);
    gl_renderer_set_frame_generation(1);
    EXPECT_EQ(rth_guest_late_take(), 0) << "a late frame from before the switch went off";
    gl_renderer_render_thread_frame_boundary();
    gl_renderer_render_thread_frame_boundary();
    EXPECT_EQ(d.pacer_started, (std::vector<int>{0, 1, 1, 1, 1, 0, 1}));
}

TEST_F(GlRenderThreadFg, ThePresentStepSeesEachPresentFirstAndMayTakeItOver) {
    frame(0x7C00);
    rt_drain();
    EXPECT_EQ(behind_flags(), (std::vector<int>{0}));
    EXPECT_EQ(fg_double().steps[0].op, 31);
    EXPECT_EQ(g_composed.load(), 1) << "left to the ordinary present";

    fg_double().take_over = 1;
    const uint64_t stale = rth_presents_stale();
    frame(0x001F);
    rt_drain();
    EXPECT_EQ(behind_flags().size(), 2u);
    EXPECT_EQ(g_composed.load(), 1) << "taken over: the ordinary present did not run";
    EXPECT_EQ(rth_presents_stale(), stale);

    // Off, presents no longer pass the step.
    gl_renderer_set_frame_generation(0);
    gl_renderer_render_thread_frame_boundary();
    frame(0x03E0);
    rt_drain();
    EXPECT_EQ(behind_flags().size(), 2u);
    EXPECT_EQ(g_composed.load(), 2);
}

// The first present holds the render thread while five more frames queue; presents 2..6 then run
// with 4, 3, 2, 1 and 0 complete frames behind them.
TEST_F(GlRenderThreadFg, TheStepLearnsWhichPresentsAreBehindAndATakenPresentIsNeverADrop) {
    const struct {
        int take_over;
        std::vector<int> behind;
        uint64_t dropped;
    } cases[] = {
        {0, {0, 1, 0, 1, 0, 0}, 2},  // the ordinary rule drops 2 and 4, never two in a row
        {1, {0, 1, 1, 1, 0, 0}, 0},  // taken over, nothing is dropped, so 3 and 4 are behind too
    };
    for (const auto& c : cases) {
        FgMachineryDouble& d = fg_double();
        {
            std::lock_guard<std::mutex> lock(d.mutex);
            d.steps.clear();
        }
        d.take_over = c.take_over;
        d.hold = 1;
        d.holding = 0;
        const uint64_t stale = rth_presents_stale();
        frame(0x7C00);
        const auto deadline = std::chrono::steady_clock::now() + testsupport::kProductWait;
        while (!d.holding.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(d.holding.load()) << "the first present step never ran";
        for (int i = 0; i < 5; ++i) frame(static_cast<uint16_t>(0x0400 * i));
        d.hold = 0;
        rt_drain();
        EXPECT_EQ(behind_flags(), c.behind) << c.take_over;
        EXPECT_EQ(rth_presents_stale() - stale, c.dropped) << c.take_over;
    }
}

TEST_F(GlRenderThreadFg, HandingTheContextOverShowsTheHeldFrameResetsTheHistoryAndDropsTheMeasurement) {
    FgMachineryDouble& d = fg_double();
    frame(0x7C00);
    frame(0x7C00);
    rt_drain();
    const int good = fg_capture_newest();
    ASSERT_GE(good, 0);
    ASSERT_TRUE(fg_capture_slot(good)->valid);
    uint64_t before[6], after[6];
    gl_renderer_render_thread_costs(before);
    EXPECT_EQ(d.real_presents.load(), 0);

    table().draw_flat_triangle(1, 1, 50, 1, 1, 50, 0x001F);
    table().vram_read(0, 0);  // the render thread parks and gives the context up
    EXPECT_EQ(d.real_presents_on_render_thread.load(), 1) << "the held real frame is shown first";
    gl_renderer_render_thread_frame_boundary();  // released from the emulation thread
    EXPECT_EQ(d.real_presents.load(), 1) << "only the render thread's hand-over shows it";
    frame(0x7C00);
    rt_drain();
    gl_renderer_render_thread_costs(after);
    EXPECT_EQ(after[5] - before[5], 1u) << "the interrupted frame's measurement is dropped";
    EXPECT_FALSE(fg_capture_slot(good)->valid) << "the history was reset";
    EXPECT_FALSE(fg_capture_slot(fg_capture_newest())->valid) << "the capture across the hand-over";
}

// With wide surfaces, a change of the backdrop mode reaches the render thread through the ring: it
// is logged into the capture in progress, and the captures the render thread starts afterwards take
// the new mode as their starting state.
TEST_F(GlRenderThreadFg, ABackdropModeChangeReachesTheRenderThreadsCaptures) {
    gl_renderer_render_thread_stop();
    glb_wide_configure(96, 16);
    ASSERT_EQ(gl_renderer_render_thread_start(8), 1);
    // Whether the capture in `slot` logged the mode with its flat-backdrop word equal to `flat`.
    const auto logged = [](const FgCaptureSlot* slot, int flat) {
        for (uint32_t e = 0; e < slot->entry_count; ++e) {
            const uint8_t* at = slot->log + slot->offsets[e];
            FgLogHeader header;
            std::memcpy(&header, at, sizeof header);
            int32_t word = -1;
            if (header.length >= 12) std::memcpy(&word, at + sizeof header, sizeof word);
            if ((header.op_and_tag & 0xFFFF) == kOpBackdropMode && word == flat) return true;
        }
        return false;
    };
    const auto triangle = [](int x) {
        table().set_draw_area(x, 0, x + 319, 239);
        table().draw_flat_triangle(x, 0, x + 300, 10, x + 20, 200, 0x7C00);
    };
    // Both buffers shown once, so that drawing into either counts for the capture.
    for (int x : {0, 320}) {
        triangle(x);
        gl_renderer_present_vram(x, 0, 320, 240, 0, 1);
        gl_renderer_render_thread_frame_boundary();
    }
    // Each guest frame switches the mode between two drawings into the buffer it then shows.
    const struct {
        int flat, x;
    } frames[] = {{1, 0}, {0, 320}, {1, 0}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.flat);
        triangle(f.x);
        gpu_ws_set_nw_flat_backdrop(f.flat);
        triangle(f.x);
        gl_renderer_present_vram(f.x, 0, 320, 240, 0, 1);
        gl_renderer_render_thread_frame_boundary();
        rt_drain();
        const FgCaptureSlot* newest = fg_capture_slot(fg_capture_newest());
        const FgCaptureSlot* current = fg_capture_slot(fg_capture_current());
        ASSERT_NE(newest, nullptr);
        ASSERT_NE(current, nullptr);
        EXPECT_TRUE(logged(newest, f.flat)) << "the frame's capture holds the change";
        EXPECT_EQ(newest->start.backdrop_flat, 1 - f.flat) << "it started before the change";
        EXPECT_EQ(current->start.backdrop_flat, f.flat);
    }
}

}  // namespace

}  // namespace gl_render_thread_fg_test
