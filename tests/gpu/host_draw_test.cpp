// The HUD and host overlay draw callbacks: drawable sizes, removal, replacement from inside the
// callback, replacement while another thread draws, and the OpenGL present calling both with the
// window size before the shutdown drops the HUD, also when the present was meant for XR as well.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/gpu/opengl/gl_session.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "gpu/opengl/render_passes/gl_openxr_entries.h"
#include "gpu/opengl/presenting/host_hud_draw.h"
#include "gpu/opengl/presenting/host_overlay_draw.h"

namespace host_draw_test {

namespace {

// Both registrations behind one shape, so each behaviour is checked on both.
struct DrawService {
    const char* name;
    void (*set)(void (*fn)(int32_t, int32_t, void*), void* user);
    void (*draw)(int32_t width, int32_t height);
};

const DrawService kServices[] = {
    {"hud", psx_host_set_hud_draw_cb, psx_host_hud_draw},
    {"overlay", psx_host_overlay_set_draw_cb, psx_host_overlay_draw},
};

struct Calls {
    std::vector<std::string> log;
};

void record(int32_t width, int32_t height, void* user) {
    static_cast<Calls*>(user)->log.push_back(std::to_string(width) + "x" + std::to_string(height));
}
void record_other(int32_t width, int32_t height, void* user) {
    static_cast<Calls*>(user)->log.push_back("other " + std::to_string(width) + "x" + std::to_string(height));
}

class HostDraw : public ::testing::Test {
protected:
    void TearDown() override {
        for (const DrawService& s : kServices) s.set(nullptr, nullptr);
    }
};

TEST_F(HostDraw, OnlyPositiveSizesReachTheCallback) {
    const int sizes[][2] = {{0, 480}, {640, 0}, {-1, 480}, {640, -5}, {1, 1}, {640, 480}};
    for (const DrawService& s : kServices) {
        Calls calls;
        s.set(record, &calls);
        for (const auto& size : sizes) s.draw(size[0], size[1]);
        EXPECT_EQ(calls.log, (std::vector<std::string>{"1x1", "640x480"})) << s.name;
        s.set(nullptr, nullptr);
        s.draw(640, 480);
        EXPECT_EQ(calls.log.size(), 2u) << s.name << ": removed";
    }
}

TEST_F(HostDraw, OverlayRegistrationIsReported) {
    EXPECT_FALSE(psx_host_overlay_has_draw());
    Calls calls;
    psx_host_overlay_set_draw_cb(record, &calls);
    EXPECT_TRUE(psx_host_overlay_has_draw());
    psx_host_overlay_set_draw_cb(nullptr, &calls);
    EXPECT_FALSE(psx_host_overlay_has_draw()) << "a null callback removes, whatever the user data";
}

// A callback that replaces itself: the call returns (it must not wait for the draw it runs in)
// and the next draw uses the replacement.
Calls g_replaced;
const DrawService* g_current = nullptr;
void replace_self(int32_t width, int32_t height, void* user) {
    record(width, height, user);
    g_current->set(record_other, &g_replaced);
}

TEST_F(HostDraw, ReplacingFromInsideTheCallbackDoesNotWait) {
    for (const DrawService& s : kServices) {
        g_current = &s;
        g_replaced.log.clear();
        Calls first;
        s.set(replace_self, &first);
        s.draw(320, 240);
        s.draw(320, 240);
        EXPECT_EQ(first.log, (std::vector<std::string>{"320x240"})) << s.name;
        EXPECT_EQ(g_replaced.log, (std::vector<std::string>{"other 320x240"})) << s.name;
    }
}

// A draw thread runs without pause while the main thread swaps callbacks; once a swap returns,
// the callback it replaced is never called again and its user data may go away.
struct Slot {
    std::atomic<int> calls{0};
    std::atomic<bool> retired{false};
    std::atomic<int> after_retire{0};
};
void count_slot(int32_t, int32_t, void* user) {
    Slot* slot = static_cast<Slot*>(user);
    slot->calls.fetch_add(1);
    if (slot->retired.load()) slot->after_retire.fetch_add(1);
    std::this_thread::yield();
}

TEST_F(HostDraw, ASwapWaitsForDrawsInProgress) {
    for (const DrawService& s : kServices) {
        std::vector<Slot> slots(64);
        std::atomic<bool> stop{false};
        s.set(count_slot, &slots[0]);
        std::thread drawer([&] {
            while (!stop.load()) {
                s.draw(640, 480);
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        });
        for (size_t i = 1; i < slots.size(); ++i) {
            while (slots[i - 1].calls.load() == 0) std::this_thread::yield();
            s.set(count_slot, &slots[i]);
            slots[i - 1].retired.store(true);
        }
        stop.store(true);
        drawer.join();
        for (size_t i = 0; i + 1 < slots.size(); ++i)
            EXPECT_EQ(slots[i].after_retire.load(), 0) << s.name << " slot " << i;
        s.set(nullptr, nullptr);
    }
}

class GlHostDraw : public GlSessionTest {
protected:
    void TearDown() override {
        for (const DrawService& s : kServices) s.set(nullptr, nullptr);
        stop_renderer();
    }
};

Calls g_present_order;
void hud_draw(int32_t width, int32_t height, void*) {
    g_present_order.log.push_back("hud " + std::to_string(width) + "x" + std::to_string(height));
}
void overlay_draw(int32_t width, int32_t height, void*) {
    g_present_order.log.push_back("overlay " + std::to_string(width) + "x" + std::to_string(height));
}

TEST_F(GlHostDraw, PresentDrawsHudThenOverlayAtTheWindowSize) {
    ASSERT_TRUE(start_renderer(1)) << session_->error();
    g_present_order.log.clear();
    psx_host_set_hud_draw_cb(hud_draw, nullptr);
    psx_host_overlay_set_draw_cb(overlay_draw, nullptr);
    gl_swap_with_osd();
    EXPECT_EQ(g_present_order.log, (std::vector<std::string>{"hud 640x480", "overlay 640x480"}));
}

TEST_F(GlHostDraw, APresentForXrWithoutAnXrLayerGoesOnToTheWindow) {
    ASSERT_TRUE(start_renderer(1)) << session_->error();
    EXPECT_EQ(psx_mod_openxr_native_surface(2.0, 1.5, 60.0), 0) << "no XR layer is compiled in";
    g_present_order.log.clear();
    psx_host_set_hud_draw_cb(hud_draw, nullptr);
    psx_host_overlay_set_draw_cb(overlay_draw, nullptr);
    const GlPresentState saved = g_gl_present;
    g_gl_present.viewport_x = 0, g_gl_present.viewport_y = 0, g_gl_present.viewport_w = 640;
    g_gl_present.viewport_h = 480;
    g_gl_present.xr_ready = 1;  // as a present with the native surface on leaves it
    gl_swap_with_osd();
    EXPECT_EQ(g_gl_present.xr_ready, 0) << "one XR submission per present, asked or not";
    EXPECT_EQ(g_present_order.log, (std::vector<std::string>{"hud 640x480", "overlay 640x480"}));
    PsxOpenXRStats stats{};
    psx_openxr_stats(&stats);
    EXPECT_EQ(stats.frame_open, 0u);
    g_gl_present = saved;
}

TEST_F(GlHostDraw, RendererShutdownDropsTheHudOnly) {
    ASSERT_TRUE(start_renderer(1)) << session_->error();
    psx_host_set_hud_draw_cb(hud_draw, nullptr);
    psx_host_overlay_set_draw_cb(overlay_draw, nullptr);
    stop_renderer();
    g_present_order.log.clear();
    psx_host_hud_draw(640, 480);
    psx_host_overlay_draw(640, 480);
    EXPECT_EQ(g_present_order.log, (std::vector<std::string>{"overlay 640x480"}))
        << "the HUD draws with the renderer's objects; the overlay belongs to the menu";
}

}  // namespace

}  // namespace host_draw_test
