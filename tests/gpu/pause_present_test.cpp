// The still present of the host pause loops by renderer: OpenGL holds the last picture (black when
// there is none) with interpolation suspended; Vulkan presents black with its overlays.
#include <gtest/gtest.h>

#include <vector>

#include "tests/gpu/opengl/gl_session.h"
#include "frontend/frame_loop/host_menus/rewind_loop.h"
#include "gpu/backend.h"
#include "gpu/diagnostics/gpu_timeline.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/interpolation/gl_interpolation.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/vulkan/vk_internal.h"
#include "gpu/vulkan/vk_present_hooks.h"
#include "gpu/vulkan/vk_services.h"
#include "tests/gpu/vulkan/vk_session.h"

namespace pause_present_test {

namespace {

class GlPausePresent : public GlSessionTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(start_renderer(1)) << session_->error();
        GL_BACKEND.init(vram_.data());
        gr_set_backend(GR_BACKEND_OPENGL);
    }
    void TearDown() override {
        gr_set_backend(GR_BACKEND_SOFTWARE);
        gl_renderer_set_interpolation_suspended(0);
        stop_renderer();
    }
    std::vector<uint16_t> vram_ = std::vector<uint16_t>(1024 * 512, 0);
};

TEST_F(GlPausePresent, TheLastPictureIsHeldElseBlack) {
    const struct {
        bool presented_before;
        int state_word;      // 3 after a blank present
        uint32_t last_note;  // the held present notes kind 6 with 4
    } rows[] = {{false, 3, 0}, {true, 2, 4}};
    for (const auto& r : rows) {
        gl_renderer_invalidate_present();
        if (r.presented_before) {
            std::vector<uint32_t> picture(size_t(64) * 48, 0xFF00FF00u);
            gl_renderer_present(picture.data(), 64, 48, 0, 1, 0, 0, 0, 0, 0, 0, 0);
        }
        const uint64_t performed = g_gl_present.performed;
        const uint64_t notes = gpu_timeline_total();
        EXPECT_EQ(rewind_pause_present(), 1);
        EXPECT_EQ(g_gl_present.performed, performed + 1);
        EXPECT_EQ(g_gl_present.state_word, r.state_word) << "a held present leaves the state word";
        GpuTimelineEvent e{};
        if (r.last_note != 0) {
            ASSERT_EQ(gpu_timeline_total(), notes + 1);
            ASSERT_EQ(gpu_timeline_get(notes, &e), 1);
            EXPECT_EQ((std::vector<uint32_t>{e.kind, e.a, e.b}), (std::vector<uint32_t>{6, r.last_note, 0}));
        }
        int32_t enabled = 0, suspended = 0;
        uint32_t captured = 0;
        double display_hz = 0, present_hz = 0;
        uint64_t interpolated = 0;
        gl_renderer_interpolation_diag(&enabled, &suspended, &captured, &display_hz, &present_hz, &interpolated);
        EXPECT_EQ(suspended, 1);
        gl_renderer_set_interpolation_suspended(0);
    }
}

struct Told {
    int done = 0, composed = 0;
    uint32_t kind = 0;
};
Told told;
void count_done() { ++told.done; }
void note_compose(uint32_t kind, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    ++told.composed;
    told.kind = kind;
}

class VkPausePresent : public VkSessionTest {
protected:
    void SetUp() override {
        told = {};
        ASSERT_TRUE(start_renderer(1)) << session_->error();
        VkPresentHooks hooks{};
        hooks.present_done = count_done;
        hooks.telemetry_compose = note_compose;
        vk_present_set_hooks(&hooks);
        gr_set_backend(GR_BACKEND_VULKAN);
    }
    void TearDown() override {
        gr_set_backend(GR_BACKEND_SOFTWARE);
        vk_present_set_hooks(nullptr);
        stop_renderer();
    }
};

TEST_F(VkPausePresent, VulkanPresentsBlackEvenAfterAPicture) {
    ASSERT_EQ(gr_backend(), GR_BACKEND_VULKAN);
    EXPECT_EQ(vk_renderer_present_vram(0, 0, 320, 240, 1, 1), 1);
    const uint64_t presents = g_vk.present_counter;
    told = {};
    for (int i = 0; i < 2; ++i) EXPECT_EQ(rewind_pause_present(), 1);
    EXPECT_EQ(g_vk.present_counter, presents + 2);
    EXPECT_EQ(told.done, 2) << "the presenter's own overlays and notice";
    EXPECT_EQ(told.composed, 2);
    EXPECT_EQ(told.kind, 3u) << "a blank present";
    EXPECT_FALSE(g_vk.present_pass_failed);
}

}  // namespace

}  // namespace pause_present_test
