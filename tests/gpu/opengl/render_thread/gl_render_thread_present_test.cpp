// Presents and frame costs on the OpenGL render thread: a present is recorded with its overlays and
// shown by the render thread without taking the context, stale presents are dropped but never two
// in a row, and each real frame's cost is measured (or dropped when the context was taken).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/gpu/opengl/gl_session.h"
#include "gpu/backend.h"
#include "gpu/opengl/gl_functions.h"
#include "gpu/opengl/presenting/gl_present_hold.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "gpu/opengl/presenting/gl_present_thread.h"
#include "gpu/opengl/presenting/gl_present_record.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/render_thread/gl_rt_backend.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"

namespace gl_render_thread_present_test {

namespace {

// Pure red in the overlays' BGRA byte order.
const uint32_t kRed[4 * 2] = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u,
                              0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u};

struct Hooked {
    std::thread::id emulation;
    std::atomic<int> overlay_off_thread{0};
    std::atomic<int> done{0};
    // Screenshots: how many to take; the first one can hold the render thread until released.
    std::atomic<int> shots_wanted{0};
    std::atomic<int> shots_taken{0};
    std::atomic<int> hold_first{0}, holding{0}, release{0};
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
};
Hooked* g_h = nullptr;

int overlay(int which, const uint32_t** pixels, int* w, int* h) {
    if (std::this_thread::get_id() != g_h->emulation) ++g_h->overlay_off_thread;
    if (which != kOverlayMessages) return 0;
    *pixels = kRed, *w = 4, *h = 2;
    return 1;
}
void done() { ++g_h->done; }
int shot_take(char* path, int size) {
    if (g_h->shots_taken.load() >= g_h->shots_wanted.load()) return 0;
    if (g_h->shots_taken.fetch_add(1) == 0 && g_h->hold_first.load()) {
        g_h->holding.store(1);
        while (!g_h->release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::snprintf(path, size_t(size), "shot.png");
    return 1;
}
void shot_done(int) {}
int shot_write(const char*, const uint8_t* rgb, int w, int h) {
    g_h->rgb.assign(rgb, rgb + size_t(w) * size_t(h) * 3);
    g_h->w = w;
    g_h->h = h;
    return 1;
}

class GlRenderThreadPresent : public GlSessionTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(start_on_black_vram(1)) << session_->error();
        gr_install_table(&GL_BACKEND, GR_BACKEND_OPENGL);
        hooked_.emulation = std::this_thread::get_id();
        g_h = &hooked_;
        GlPresentHooks hooks{};
        hooks.overlay_image = overlay;
        hooks.present_done = done;
        hooks.shot_take = shot_take;
        hooks.shot_done = shot_done;
        hooks.shot_write = shot_write;
        gl_present_set_hooks(&hooks);
    }
    void TearDown() override {
        hooked_.release.store(1);
        gl_renderer_render_thread_stop();
        gl_renderer_set_present_thread(0, 3);
        gl_renderer_render_thread_measure(0);
        unsetenv("PSX_DYNRES_GPU_TIMER");
        gl_present_set_hooks(nullptr);
        g_h = nullptr;
        stop_renderer();
        gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
    }
    static const GpuBackend& table() { return *gl_backend_get(); }
    static void frame(uint16_t colour) {
        table().fill_rect(0, 0, 320, 240, colour);
        gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
        gl_renderer_render_thread_frame_boundary();
    }

    Hooked hooked_;
};

TEST_F(GlRenderThreadPresent, APresentIsShownByTheRenderThreadWithTheRecordedOverlays) {
    hooked_.shots_wanted.store(1);
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    frame(0x7C00);  // blue
    rt_drain();
    RenderThreadStats stats{};
    EXPECT_EQ(rt_get_stats(&stats)->acquires, 0u) << "the present did not take the context";
    EXPECT_EQ(hooked_.shots_taken.load(), 1) << "shown once";
    EXPECT_EQ(hooked_.done.load(), 1) << "told once, when recorded";
    EXPECT_EQ(hooked_.overlay_off_thread.load(), 0) << "the render thread drew the record's copies";
    gl_renderer_render_thread_stop();
    ASSERT_EQ(hooked_.shots_taken.load(), 1);
    ASSERT_GT(hooked_.w, 16);
    ASSERT_GT(hooked_.h, 16);
    const auto at = [&](int x, int y) { return &hooked_.rgb[(size_t(y) * size_t(hooked_.w) + size_t(x)) * 3]; };
    const int o = std::clamp(hooked_.h / 480, 1, 8);
    const uint8_t* text = at(8 * o + 1, 8 * o + 1);
    EXPECT_EQ(text[0], 255);
    EXPECT_EQ(text[1], 0);
    EXPECT_EQ(text[2], 0);
    const uint8_t* picture = at(hooked_.w / 2, hooked_.h / 2);
    EXPECT_EQ(picture[0], 0);
    EXPECT_GT(picture[2], 200) << "the blue picture";
}

// The pause loop's hold-frame present while the present thread shows the frames: the emulation thread
// takes the context, draws the held picture (not what VRAM holds now) into the current slot with the
// overlays, and the present thread shows it.
TEST_F(GlRenderThreadPresent, TheHeldPictureIsShownAgainThroughThePresentThread) {
    gl_renderer_set_present_thread(1, 3);
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    ASSERT_EQ(gl_renderer_present_thread_active(), 1);
    frame(0x7C00);  // blue
    rt_drain();
    pt_drain();
    PresentThreadStats before{}, after{};
    pt_get_stats(&before);
    table().fill_rect(0, 0, 320, 240, 0x001F);  // red in VRAM, never presented
    hooked_.shots_wanted.store(1);
    EXPECT_EQ(gl_renderer_present_hold_last(), 1);
    gl_renderer_render_thread_frame_boundary();
    rt_drain();
    pt_drain();
    pt_get_stats(&after);
    EXPECT_EQ(after.submits - before.submits, 1u) << "the held present went through a slot";
    EXPECT_EQ(after.presents, after.submits);
    ASSERT_EQ(hooked_.shots_taken.load(), 1);
    ASSERT_GT(hooked_.w, 16);
    ASSERT_GT(hooked_.h, 16);
    const uint8_t* picture = &hooked_.rgb[(size_t(hooked_.h / 2) * size_t(hooked_.w) + size_t(hooked_.w / 2)) * 3];
    EXPECT_LT(picture[0], 50) << "not the red VRAM";
    EXPECT_GT(picture[2], 200) << "the held blue picture";
}

TEST_F(GlRenderThreadPresent, StalePresentsAreDroppedButNeverTwoInARow) {
    // The first present holds the render thread (in its screenshot) while five more frames queue.
    hooked_.shots_wanted.store(1);
    hooked_.hold_first.store(1);
    ASSERT_EQ(gl_renderer_render_thread_start(8), 1);
    const uint64_t stale = rth_presents_stale(), recorded = rth_presents_recorded();
    frame(0x001F);
    while (!hooked_.holding.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 5; ++i) frame(static_cast<uint16_t>(0x0400 * i));
    hooked_.release.store(1);
    rt_drain();
    // Frames 2..6 are shown with 4, 3, 2, 1 and 0 complete frames queued behind them: 2 is dropped,
    // 3 is shown because 2 was dropped, 4 is dropped, 5 and 6 are shown.
    EXPECT_EQ(rth_presents_stale() - stale, 2u);
    EXPECT_EQ(rth_presents_recorded() - recorded, 6u);
    char json[4096];
    ASSERT_GT(gl_renderer_render_thread_json(json, sizeof json), 0);
    EXPECT_NE(std::string(json).find("\"presents\":" + std::to_string(rth_presents_recorded()) + ","),
              std::string::npos)
        << "presents are those the recorder accepted";
    EXPECT_NE(std::string(json).find("\"presents_stale\":" + std::to_string(rth_presents_stale()) + ","),
              std::string::npos)
        << json;
}

TEST_F(GlRenderThreadPresent, EachRealFrameIsMeasuredAndAFrameWithAHandOverIsDropped) {
    setenv("PSX_DYNRES_GPU_TIMER", "0", 1);  // processor time alone: every frame counts at its marker
    gl_renderer_render_thread_measure(1);
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    uint64_t before[6], after[6];
    gl_renderer_render_thread_costs(before);
    table().draw_flat_triangle(0, 0, 300, 10, 20, 200, 0x03E0);
    gl_renderer_render_thread_frame_boundary();
    table().draw_flat_triangle(0, 0, 300, 10, 20, 200, 0x001F);
    table().vram_read(0, 0);  // takes the context mid-frame
    gl_renderer_render_thread_frame_boundary();
    table().draw_flat_triangle(5, 5, 300, 10, 20, 200, 0x7C00);
    gl_renderer_render_thread_frame_boundary();
    rt_drain();
    gl_renderer_render_thread_costs(after);
    EXPECT_EQ(after[0] - before[0], 2u) << "frames measured";
    EXPECT_EQ(after[5] - before[5], 1u) << "measurements dropped";
    EXPECT_EQ(after[1] - before[1], after[2] - before[2]) << "without GPU timing the total is the processor time";
    EXPECT_GT(after[1] - before[1], 0u);
    EXPECT_EQ(gl_renderer_render_thread_costs(nullptr), nullptr);

    // Switched off, frames are not measured.
    gl_renderer_render_thread_measure(0);
    table().draw_flat_triangle(0, 0, 30, 10, 20, 20, 0x03E0);
    gl_renderer_render_thread_frame_boundary();
    rt_drain();
    gl_renderer_render_thread_costs(before);
    EXPECT_EQ(before[0], after[0]);
}

TEST_F(GlRenderThreadPresent, GpuTimedFramesCountOnceTheirResultsArrive) {
    gl_renderer_render_thread_measure(1);
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    uint64_t before[6], after[6];
    gl_renderer_render_thread_costs(before);
    // Results are collected at later markers, never waited for: draw until some have come in.
    for (int i = 0; i < 200; ++i) {
        frame(uint16_t(0x001F << (5 * (i % 3))));
        rt_drain();
        gl_renderer_render_thread_costs(after);
        if (after[4] - before[4] >= 3) break;
    }
    ASSERT_GE(after[4] - before[4], 3u) << "GPU-timed frames";
    EXPECT_EQ(after[0] - before[0], after[4] - before[4]) << "every frame was timed";
    const uint64_t total = after[1] - before[1], cpu = after[2] - before[2], gpu = after[3] - before[3];
    EXPECT_GT(gpu, 0u);
    EXPECT_GE(total, cpu);
    EXPECT_GE(total, gpu);
    EXPECT_LE(total, cpu + gpu) << "each frame adds the larger of its two times";
    EXPECT_GT(rth_gpu_average_s(), 0.0);
    EXPECT_GT(rth_cpu_average_s(), 0.0);

    // A hand-over drops its frame and the results still waiting; later frames count again.
    gl_renderer_render_thread_costs(before);
    table().draw_flat_triangle(0, 0, 300, 10, 20, 200, 0x03E0);
    table().vram_read(0, 0);
    gl_renderer_render_thread_frame_boundary();
    rt_drain();
    gl_renderer_render_thread_costs(after);
    EXPECT_EQ(after[5] - before[5], 1u);
    EXPECT_EQ(after[0], before[0]) << "nothing collected at an abandoned marker";
    for (int i = 0; i < 200 && after[4] == before[4]; ++i) {
        frame(0x7C00);
        rt_drain();
        gl_renderer_render_thread_costs(after);
    }
    EXPECT_GT(after[4], before[4]);
}

// A slot framebuffer that the driver calls incomplete would show black frames: the render thread
// swaps the window itself, says so once for that size, and every frame is still shown.
PFNGLCHECKFRAMEBUFFERSTATUSPROC g_real_status = nullptr;
GLenum APIENTRY incomplete_on_the_render_thread(GLenum target) {
    return rt_on_render_thread() ? GLenum(GL_FRAMEBUFFER_UNSUPPORTED) : g_real_status(target);
}

TEST_F(GlRenderThreadPresent, AnIncompleteSlotLeavesTheSwapsOnTheRenderThread) {
    g_real_status = glf.CheckFramebufferStatus;
    glf.CheckFramebufferStatus = incomplete_on_the_render_thread;
    gl_renderer_set_present_thread(1, 3);
    const bool started = gl_renderer_render_thread_start(2) == 1;
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    const uint64_t presents = rth_presents_recorded();
    if (started) {
        hooked_.shots_wanted.store(1);
        for (int i = 0; i < 3; ++i) frame(0x7C00);  // blue
        rt_drain();
    }
    const int active = gl_renderer_present_thread_active();
    PresentThreadStats st{};
    pt_get_stats(&st);
    gl_renderer_render_thread_stop();
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    glf.CheckFramebufferStatus = g_real_status;
    ASSERT_TRUE(started);
    EXPECT_EQ(active, 1);
    EXPECT_EQ(st.submits, 0u) << "no slot went to the present thread";
    EXPECT_EQ(rth_presents_recorded() - presents, 3u);
    size_t lines = 0;
    for (size_t at = out.find("psxzorv: present thread: slot FBO incomplete\n"); at != std::string::npos;
         at = out.find("psxzorv: present thread: slot FBO incomplete\n", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << out;
    ASSERT_EQ(hooked_.shots_taken.load(), 1);
    ASSERT_GT(hooked_.w, 16);
    const uint8_t* picture = &hooked_.rgb[(size_t(hooked_.h / 2) * size_t(hooked_.w) + size_t(hooked_.w / 2)) * 3];
    EXPECT_GT(picture[2], 200) << "the window got the blue picture";
}

}  // namespace

}  // namespace gl_render_thread_present_test
