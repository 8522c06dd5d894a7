// A changed internal resolution reaches the OpenGL renderer while the game runs: the picture drawn
// at the old scale is kept at the new one and the next frame is drawn at the new scale, with the
// render thread off and on; the renderer's limits lower the scale taken; a refused change keeps the
// old scale and asks for a relaunch; a mod's resolution group is applied through the same path.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frontend/frame_loop/presenting/dynres_host.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/frame_loop/presenting/video_resolution.h"
#include "gpu/backend.h"
#include "tests/gpu/opengl/gl_session.h"
#include "gpu/gpu_state.h"
#include "gpu/opengl/resolution/gl_dynres.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/interpolation/gl_interpolation.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/render_thread/gl_rt_backend.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "mods/runtime/host_enhancements.h"

namespace video_live_scale_test {

namespace {

// The displayed 320 x 240 area at the renderer's scale, read on the thread holding the context.
std::vector<uint32_t> picture() {
    gl_renderer_render_thread_sync("test");
    return gl_test_display(g_gl_scale.internal_scale);
}

// The picture at `from` shown at `to` (an integer multiple): each pixel a block.
std::vector<uint32_t> blown_up(const std::vector<uint32_t>& px, int from, int to) {
    const int k = to / from, w = 320 * to, h = 240 * to;
    std::vector<uint32_t> out(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out[size_t(y) * w + x] = px[size_t(y / k) * (320 * from) + x / k];
    return out;
}

class VideoLiveScale : public GlSessionTest {
protected:
    void SetUp() override { saved_gpu_ = g_gpu; }
    // The renderer at `scale` on a black VRAM, and a run that started with that fixed preset.
    void start(int scale) {
        reset_front();
        gl_interpolation_reset();  // interpolation keeps the render thread off
        dyn_reset();
        ASSERT_TRUE(start_renderer(scale)) << session_->error();
        vram_.assign(1024 * 512, 0);
        GL_BACKEND.init(vram_.data());
        gr_install_table(&GL_BACKEND, GR_BACKEND_OPENGL);
        const GpuBackend& t = GL_BACKEND;
        t.set_draw_area(0, 0, 319, 239);
        t.set_draw_offset(0, 0);
        t.set_semi_transparency(0, 0);
        t.set_mask_bits(0, 0);
        gl_renderer_restage_vram_after_savestate();
        // A 320 x 240 15-bit display at the VRAM origin.
        g_gpu.display_disabled = 0;
        g_gpu.display_depth = 0;
        g_gpu.display_area_x = g_gpu.display_area_y = 0;
        g_gpu.hres1 = 1;
        g_gpu.hres2 = 0;
        g_gpu.h_display_x1 = g_gpu.h_display_x2 = 0;
        g_gpu.v_display_y1 = g_gpu.v_display_y2 = 0;
        PresentationState& p = presentation_state();
        p.renderer = GR_BACKEND_OPENGL;
        p.render_scale_live = 1;
        p.render_scale = p.base_scale = p.render_scale_requested = scale;
        p.ir_default = p.ir_configured = -100 - scale;
        p.dynres = 0;
        PsxHostVideoSettings start_settings{};
        psx_video_current(&start_settings);
    }
    void TearDown() override {
        gl_renderer_render_thread_stop();
        stop_renderer();
        gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
        dyn_reset();
        g_gpu = saved_gpu_;
        reset_front();
    }
    static void reset_front() {
        presentation_state() = PresentationState{};
        video_resolution_reset();
        present_cadence_reset();
        dynres_host() = DynresHost{};
        psx_host_enh_reset();
        psx_host_enh_set_resolution_applier(nullptr);
    }
    // The player's settings with another internal resolution, applied live; the restart bits and
    // what the change printed.
    static int apply_resolution(int32_t code, std::string* out) {
        PsxHostVideoSettings s{};
        psx_video_current(&s);
        s.internal_resolution = code;
        testing::internal::CaptureStdout();
        const int bits = psx_video_apply_live(&s);
        std::fflush(stdout);
        *out = testing::internal::GetCapturedStdout();
        return bits;
    }
    // The same scene drawn from the start at `scale`.
    std::vector<uint32_t> fresh(int scale) {
        start(scale);
        gl_test_draw_scene(GL_BACKEND);
        std::vector<uint32_t> px = picture();
        TearDown();
        return px;
    }

    std::vector<uint16_t> vram_;
    GpuState saved_gpu_{};
};

TEST_F(VideoLiveScale, ASceneAtOneKeepsItsPictureAtTwoAndTheNextFrameIsDrawnAtTwo) {
    const std::vector<uint32_t> at2 = fresh(2);
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "render thread on" : "render thread off");
        start(1);
        if (threaded) { ASSERT_EQ(gl_renderer_render_thread_start(2), 1); }
        const GpuBackend& t = *gl_backend_get();
        EXPECT_EQ(&t, threaded ? &GL_RT_BACKEND : &GL_BACKEND);
        gl_test_draw_scene(t);
        gl_renderer_render_thread_frame_boundary();
        const std::vector<uint32_t> at1 = picture();

        std::string out;
        EXPECT_EQ(apply_resolution(-102, &out), 0);
        EXPECT_NE(out.find("psxzorv: internal scale 2x (live)\n"), std::string::npos) << out;
        EXPECT_EQ(g_gl_scale.internal_scale, 2);
        EXPECT_EQ(g_gl_scale.surface_scale, 2);
        EXPECT_EQ(presentation_state().render_scale, 2);
        EXPECT_EQ(gl_test_differing(picture(), blown_up(at1, 1, 2)), 0u) << "the picture on screen is kept";
        int32_t ir = 0;
        int live = -1, pending = -1;
        psx_video_resolution_applied(&ir, nullptr, &live, &pending);
        EXPECT_EQ(ir, -102);
        EXPECT_EQ(live, 1);
        EXPECT_EQ(pending, 0);

        // The context goes back to the render thread at the frame's end and the next frame is
        // recorded and drawn there at the new scale.
        gl_renderer_render_thread_frame_boundary();
        EXPECT_EQ(gl_renderer_render_thread_active(), threaded ? 1 : 0);
        EXPECT_EQ(gl_backend_get(), threaded ? &GL_RT_BACKEND : &GL_BACKEND);
        EXPECT_EQ(gl_backend_get()->scale(), 2);
        gl_test_draw_scene(*gl_backend_get());
        gl_renderer_render_thread_frame_boundary();
        EXPECT_EQ(gl_test_differing(picture(), at2), 0u) << "the next frame matches a run started at 2x";
        TearDown();
    }
}

// dynres_setup with the renderer's output captured.
std::string setup_output() {
    testing::internal::CaptureStdout();
    dynres_setup();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST_F(VideoLiveScale, DynamicResolutionSetsUpFromTheFloorCodeAndTheRenderersCeiling) {
    // A renderer at 1x cannot scale: no set-up, and a wished dynamic resolution is reported off.
    start(1);
    gl_renderer_set_dynamic_resolution(1);
    presentation_state().dynres = 1;
    EXPECT_EQ(setup_output(),
              "psxzorv: dynamic resolution off: the internal scale is fixed here (1x, the high-resolution window, "
              "or dual raster)\n");
    EXPECT_EQ(dynres_host().enabled, 0);
    presentation_state().dynres = 0;
    EXPECT_EQ(setup_output(), "");
    TearDown();

    start(8);
    gl_renderer_set_dynamic_resolution(1);
    ASSERT_EQ(gl_renderer_dynamic_resolution_ceiling(), 8);
    PresentationState& p = presentation_state();
    p.native_lines = 240;
    p.dynres_min = 1080;  // the "1080p" preset: ceil(1080 / 240) = 5
    EXPECT_EQ(setup_output(), "psxzorv: dynamic resolution on: 5x..8x (1200..1920 lines)\n");
    EXPECT_EQ(dynres_host().enabled, 1);
    EXPECT_EQ(dynres_host().res.floor, 5);
    EXPECT_EQ(dynres_host().rt.ceiling, 8);
    EXPECT_EQ(dynres_host().res.level, 8);

    p.dynres_min = -108;  // a floor at the ceiling
    EXPECT_EQ(setup_output(), "psxzorv: dynamic resolution inert (floor = ceiling): 8x..8x (1920..1920 lines)\n");
    EXPECT_EQ(dynres_host().enabled, 0);

    // The level in use already: the renderer is not asked.
    GlDynresStats before{}, after{};
    gl_renderer_dynres_stats(&before);
    dynres_apply_level(before.current_scale);
    gl_renderer_dynres_stats(&after);
    EXPECT_EQ(after.steps, before.steps);
    EXPECT_EQ(dynres_host().have_last, 0);
    gl_renderer_set_dynamic_resolution(0);
}

TEST_F(VideoLiveScale, LimitsRefusalsAndAnUnchangedScale) {
    struct Case {
        const char* name;
        int start_scale;
        int32_t asked;
        void (*arrange)();
        int scale;         // the renderer's scale afterwards
        const char* line;  // printed; empty: nothing
        int bits;
        int pending;
        uint64_t steps;  // completed surface changes
    };
    const Case cases[] = {
        {"GPU dimension limit lowers 8x to 3x", 1, -108, [] { g_gl_scale.gpu_dim_limit = 3072; }, 3,
         "psxzorv: internal scale 3x (live)\n", 0, 0, 1},
        {"memory budget lowers 8x to 4x", 1, -108, [] { g_gl_scale.vram_budget_bytes = uint64_t(64) << 20; }, 4,
         "psxzorv: internal scale 4x (live)\n", 0, 0, 1},
        {"a 480-line target keeps the scale of 2x", 2, 480, [] {}, 2, "psxzorv: internal scale 2x (live)\n", 0, 0,
         0},
        {"a surface the GPU cannot allocate", 2, -132,
         [] {
             g_gl_scale.gpu_dim_limit = 0;
             g_gl_scale.vram_budget_bytes = 0;
         },
         2, "psxzorv: internal resolution change needs a relaunch (live change unavailable)\n", 2, 1, 0},
        {"high-resolution window mode", 2, -104, [] { g_gl_scale.hires_window = 1; }, 2,
         "psxzorv: internal resolution change needs a relaunch (live change unavailable)\n", 2, 1, 0},
        {"netplay", 2, -104, [] { presentation_state().netplay = 1; }, 2, "", 2 | 8, 0, 0},
        {"the same setting again", 2, -102, [] {}, 2, "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.start_scale);
        gl_test_draw_scene(GL_BACKEND);
        const std::vector<uint32_t> before = picture();
        c.arrange();
        std::string out;
        EXPECT_EQ(apply_resolution(c.asked, &out), c.bits);
        if (c.line[0] != '\0') {
            EXPECT_NE(out.find(c.line), std::string::npos) << out;
        } else {
            EXPECT_EQ(out.find("internal"), std::string::npos) << out;
        }
        EXPECT_EQ(g_gl_scale.internal_scale, c.scale);
        EXPECT_EQ(presentation_state().render_scale, c.scale);
        int pending = -1;
        psx_video_resolution_applied(nullptr, nullptr, nullptr, &pending);
        EXPECT_EQ(pending, c.pending);
        GlDynresStats stats{};
        gl_renderer_dynres_stats(&stats);
        EXPECT_EQ(stats.steps, c.steps);
        g_gl_scale.hires_window = 0;
        const std::vector<uint32_t> after = picture();
        EXPECT_EQ(gl_test_differing(after, blown_up(before, c.start_scale, c.scale)), 0u) << "the picture is kept";
        TearDown();
    }
}

TEST_F(VideoLiveScale, AModsResolutionGroupIsAppliedLive) {
    struct Step {
        const char* name;
        void (*request)();
        int scale;
        int32_t reported;  // the internal resolution the settings report afterwards
        int floor;
    };
    const Step steps[] = {
        {"a preset", [] { psx_host_enh_request_resolution(-104); }, 4, -104, 0},
        {"with supersampling and a floor",
         [] {
             psx_host_enh_request_resolution(-102);
             psx_host_enh_request_resolution_options(720, 1500, 0);
         },
         3, -102, 720},
        {"following the display", [] { psx_host_enh_request_resolution_options(0, 0, 2); }, 2, -2, 0},
        {"the group withdrawn: the session's own choice", [] { psx_host_enh_reset(); }, 1, -101, 0},
    };
    start(1);
    psx_host_enh_set_resolution_applier(host_resolution_apply_live);
    gl_test_draw_scene(GL_BACKEND);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.request();
        testing::internal::CaptureStdout();
        EXPECT_EQ(psx_host_enh_apply_resolution_live(), 1);
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("psxzorv: internal scale " + std::to_string(s.scale) + "x (live)\n"), std::string::npos)
            << out;
        EXPECT_EQ(g_gl_scale.internal_scale, s.scale);
        PsxHostVideoSettings now{};
        psx_video_current(&now);
        EXPECT_EQ(now.internal_resolution, s.reported);
        EXPECT_EQ(presentation_state().dynres_min, s.floor);
    }
    // In netplay the group waits for the next start.
    presentation_state().netplay = 1;
    psx_host_enh_request_resolution(-103);
    EXPECT_EQ(psx_host_enh_apply_resolution_live(), 0);
    EXPECT_EQ(g_gl_scale.internal_scale, 1);
}

}  // namespace

}  // namespace video_live_scale_test
