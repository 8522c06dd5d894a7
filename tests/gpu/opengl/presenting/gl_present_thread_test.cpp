// The present thread: its slot queue with fake callbacks (waits, fences, stop, refusals), and the
// real thing beside the render thread for 100 frames on the test display.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/gpu/opengl/gl_session.h"
#include "gpu/backend.h"
#include "gpu/opengl/presenting/gl_present_thread.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"

namespace gl_present_thread_test {

namespace {

// Fake callbacks: presents are counted per slot and may be held back by a gate; fences are
// numbered objects and every disposal is recorded.
struct Fake {
    std::mutex mutex;
    std::vector<int> shown;
    std::vector<intptr_t> fences_in, disposed;
    std::atomic<bool> gate{true};
    std::atomic<int> ctx_calls{0};
    bool ctx_ok = true;
    intptr_t next_fence = 1000;
};

Fake* g_fake = nullptr;

int32_t fake_ctx(void*, int32_t flag) {
    ++g_fake->ctx_calls;
    return flag ? (g_fake->ctx_ok ? 1 : 0) : 1;
}

void* fake_present(void*, int32_t slot, void* fence) {
    while (!g_fake->gate.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard<std::mutex> lock(g_fake->mutex);
    g_fake->shown.push_back(slot);
    g_fake->fences_in.push_back(reinterpret_cast<intptr_t>(fence));
    return reinterpret_cast<void*>(g_fake->next_fence++);
}

void fake_dispose(void*, void* fence) {
    std::lock_guard<std::mutex> lock(g_fake->mutex);
    g_fake->disposed.push_back(reinterpret_cast<intptr_t>(fence));
}

class PresentQueue : public ::testing::Test {
protected:
    void SetUp() override { g_fake = &fake_; }
    void TearDown() override {
        fake_.gate = true;
        pt_stop();
        g_fake = nullptr;
    }
    PresentThreadConfig config(int slots) {
        return PresentThreadConfig{slots, fake_ctx, fake_present, fake_dispose, nullptr};
    }
    Fake fake_;
};

TEST_F(PresentQueue, StartRefusals) {
    EXPECT_EQ(pt_start(nullptr), 0);
    for (int slots : {1, 5}) {
        const PresentThreadConfig c = config(slots);
        EXPECT_EQ(pt_start(&c), 0) << slots;
    }
    PresentThreadConfig no_present = config(3);
    no_present.present = nullptr;
    EXPECT_EQ(pt_start(&no_present), 0);
    fake_.ctx_ok = false;
    const PresentThreadConfig c = config(3);
    EXPECT_EQ(pt_start(&c), 0) << "the thread could not take its context";
    EXPECT_EQ(pt_running(), 0);
    EXPECT_EQ(pt_current(), -1);
    fake_.ctx_ok = true;
    ASSERT_EQ(pt_start(&c), 1);
    EXPECT_EQ(pt_start(&c), 0) << "a second start";
    EXPECT_EQ(pt_current(), 0);
}

TEST_F(PresentQueue, WithTwoSlotsASubmitWaitsForTheOtherSlot) {
    const PresentThreadConfig c = config(2);
    ASSERT_EQ(pt_start(&c), 1);
    fake_.gate = false;
    void* returned = nullptr;
    uint64_t waited = 123;
    EXPECT_EQ(pt_submit(reinterpret_cast<void*>(1), &returned, &waited), 1);
    EXPECT_EQ(waited, 0u);
    std::thread opener([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        fake_.gate = true;
    });
    EXPECT_EQ(pt_submit(reinterpret_cast<void*>(2), &returned, &waited), 0);
    opener.join();
    EXPECT_GT(waited, 0u);
    EXPECT_EQ(reinterpret_cast<intptr_t>(returned), 1000) << "slot 0's completion fence comes back";
    pt_drain();
    PresentThreadStats st{};
    pt_get_stats(&st);
    EXPECT_EQ(st.waits, 1u);
    EXPECT_EQ(st.wait_ns, waited);
    EXPECT_EQ(st.submits, 2u);
    EXPECT_EQ(st.slots, 2);
}

TEST_F(PresentQueue, StopShowsEveryQueuedSlotAndDisposesFences) {
    const PresentThreadConfig c = config(3);
    ASSERT_EQ(pt_start(&c), 1);
    fake_.gate = false;
    EXPECT_EQ(pt_submit(reinterpret_cast<void*>(7), nullptr, nullptr), 1);
    EXPECT_EQ(pt_submit(reinterpret_cast<void*>(8), nullptr, nullptr), 2);
    fake_.gate = true;
    pt_stop();
    EXPECT_EQ(fake_.shown, (std::vector<int>{0, 1}));
    EXPECT_EQ(fake_.fences_in, (std::vector<intptr_t>{7, 8}));
    // Both completion fences were left with their slots and go at the end.
    EXPECT_EQ(fake_.disposed.size(), 2u);
    EXPECT_EQ(pt_running(), 0);
}

TEST_F(PresentQueue, ANullFenceArgumentDisposesTheReturnedFence) {
    const PresentThreadConfig c = config(2);
    ASSERT_EQ(pt_start(&c), 1);
    EXPECT_EQ(pt_submit(nullptr, nullptr, nullptr), 1);
    pt_drain();
    EXPECT_EQ(pt_submit(nullptr, nullptr, nullptr), 0);
    {
        std::lock_guard<std::mutex> lock(fake_.mutex);
        EXPECT_EQ(fake_.disposed, (std::vector<intptr_t>{1000}));
    }
}

class GlPresentThread : public GlSessionTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(start_on_black_vram(1)) << session_->error();
        gr_install_table(&GL_BACKEND, GR_BACKEND_OPENGL);
    }
    void TearDown() override {
        gl_renderer_render_thread_stop();
        gl_renderer_set_present_thread(0, 3);
        stop_renderer();
        gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
    }
};

TEST_F(GlPresentThread, ThreeSlotsShowEveryOneOf100Frames) {
    gl_renderer_set_present_thread(1, 3);
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    ASSERT_EQ(gl_renderer_present_thread_active(), 1);
    const uint64_t stale = rth_presents_stale();
    for (int frame = 0; frame < 100; ++frame) {
        const GpuBackend& t = *gl_backend_get();
        t.fill_rect(0, 0, 320, 240, static_cast<uint16_t>(frame * 0x111));
        t.draw_flat_triangle(frame, 10, 200, 200 - frame, 20, 220, 0x03E0);
        gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
        gl_renderer_render_thread_frame_boundary();
    }
    rt_drain();  // the render thread has presented every record
    pt_drain();
    PresentThreadStats st{};
    pt_get_stats(&st);
    EXPECT_EQ(st.slots, 3);
    // Each present reached the present thread unless the render thread dropped it as stale, which
    // never happens twice in a row; every submitted frame was shown.
    const uint64_t dropped = rth_presents_stale() - stale;
    EXPECT_EQ(st.submits + dropped, 100u);
    EXPECT_LE(dropped, 50u);
    EXPECT_EQ(st.presents, st.submits);
    EXPECT_LE(st.queued_high, 3);
    gl_renderer_render_thread_stop();
    EXPECT_EQ(gl_renderer_present_thread_active(), 0);
}

TEST_F(GlPresentThread, SlotRequestsGiveTwoThreeOrFour) {
    const struct {
        int asked, slots;
    } cases[] = {{1, 2}, {2, 2}, {3, 3}, {8, 4}};
    for (const auto& c : cases) {
        gl_renderer_set_present_thread(1, c.asked);
        ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
        char json[512];
        ASSERT_GT(gl_renderer_present_thread_json(json, sizeof json), 0);
        EXPECT_NE(std::string(json).find("\"active\":1,\"slots\":" + std::to_string(c.slots) + ","), std::string::npos)
            << json;
        gl_renderer_render_thread_stop();
    }
}

}  // namespace

}  // namespace gl_present_thread_test
