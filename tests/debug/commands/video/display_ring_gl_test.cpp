// The display ring under the OpenGL renderer reads back only the VRAM rows the renderer rewrote since
// its last capture: every kept frame is still the VRAM the renderer showed, whatever rewrote it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "debug/commands/traces/frame_records.h"
#include "debug/commands/video/display_ring.h"
#include "tests/debug/commands/video/display_ring_setup.h"
#include "debug/debug_reply.h"
#include "debug/server/debug_server.h"
#include "debug/server/output_folders.h"
#include "gpu/backend.h"
#include "gpu/display.h"
#include "gpu/gpu_registers.h"
#include "gpu/opengl/gl_diagnostics.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/render_passes/gl_render_passes.h"
#include "support/scratch_dir.h"
#include "tests/gpu/opengl/gl_session.h"

namespace display_ring_gl_test {

namespace {

using RingVram = std::vector<uint16_t>;

class DebugDisplayRingGl : public GlSessionTest {
protected:
    void SetUp() override {
        display_ring_setup::start_debug_commands(scratch_, &cpu_);
        gr_install_table(&GL_BACKEND, GR_BACKEND_OPENGL);
        gpu_reset_state(1);
        display_ring_setup::show_320x240_display();
        ASSERT_TRUE(start_on_black_vram(1)) << session_->error();
    }
    void TearDown() override {
        if (render_pass_open()) gl_renderer_local_view_end(0);
        display_ring_setup::stop_debug_commands();
        stop_renderer();
        gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
        gpu_reset_state(1);
    }
    // The raw mirror as the renderer holds it after its pending work, read without marking rows.
    static RingVram raw_mirror() {
        EXPECT_EQ(gl_renderer_vram_settle(), 1);
        RingVram words(1024 * 512);
        gl_read_rect(g_gl.raw_fbo, 0, 0, 1024, 512, GL_RED_INTEGER, GL_UNSIGNED_SHORT, words.data());
        return words;
    }
    testsupport::ScopedEnv ring_{"PSX_DISPLAY_RING", "1"};
    testsupport::ScratchDir scratch_{"display_ring_gl"};
    CPUState cpu_{};
};

// Each step rewrites rows that an earlier frame showed otherwise: draws, a copy, an upload, a render
// pass's drawing and its rollback, a read-back into the CPU copy and VRAM staged anew. A step whose
// rewrite went unmarked would leave its frame showing the rows of the frame before.
TEST_F(DebugDisplayRingGl, EveryKeptFrameIsTheVramTheRendererShowed) {
    const GpuBackend& t = GL_BACKEND;
    const std::vector<uint16_t> words(64 * 4, 0x2A5F);
    const struct Step {
        const char* what;
        void (*run)(const GpuBackend&, const uint16_t*);
    } steps[] = {
        {"fill", [](const GpuBackend& g, const uint16_t*) { g.fill_rect(0, 0, 320, 240, 0x4210); }},
        {"flat triangle",
         [](const GpuBackend& g, const uint16_t*) { g.draw_flat_triangle(10, 10, 150, 30, 40, 140, 0x03E0); }},
        {"copy", [](const GpuBackend& g, const uint16_t*) { g.copy_rect(10, 10, 200, 150, 64, 32); }},
        {"nothing", [](const GpuBackend&, const uint16_t*) {}},
        {"upload", [](const GpuBackend& g, const uint16_t* w) { g.vram_transfer_in(100, 200, 64, 4, w); }},
        {"pass drawing",
         [](const GpuBackend& g, const uint16_t*) {
             gl_renderer_set_cpu_auth_dual(1);  // what a local view asks
             const int begun = gl_renderer_local_view_begin(0, 0, 64, 48);
             GlPassBeginDiag diag{};
             gl_renderer_pass_begin_diag(&diag);
             ASSERT_EQ(begun, 1) << (diag.reason ? diag.reason : "") << " status " << diag.status;
             g.fill_rect(8, 8, 16, 16, 0x7C00);
         }},
        {"pass rollback",
         [](const GpuBackend&, const uint16_t*) {
             EXPECT_EQ(gl_renderer_local_view_end(0), 1);
             gl_renderer_set_cpu_auth_dual(0);
         }},
        {"read-back", [](const GpuBackend&, const uint16_t*) { gl_renderer_sync_cpu(); }},
        {"restaged VRAM",
         [](const GpuBackend&, const uint16_t*) {
             // VRAM replaced wholesale in the CPU copy (as a savestate load does), then staged anew.
             std::fill_n(g_glb.vram + 300 * 1024, 1024, uint16_t(0x5555));
             gl_renderer_restage_vram_after_savestate();
         }},
    };
    std::vector<RingVram> shown;
    for (const Step& s : steps) {
        s.run(t, words.data());
        shown.push_back(raw_mirror());
        debug_server_record_frame(0);
    }
    EXPECT_TRUE(shown[5] != shown[4]) << "the pass drew";
    EXPECT_TRUE(shown[6] == shown[4]) << "the rollback put the rows back";
    for (size_t f = 0; f < shown.size(); ++f) {
        const RingVram kept = display_ring_setup::kept_vram(scratch_, f);
        ASSERT_FALSE(kept.empty()) << steps[f].what;
        EXPECT_TRUE(kept == shown[f]) << steps[f].what;
    }
    // The rows the ring did not read again are the ones a whole read-back packs anew.
    RingVram whole(1024 * 512);
    ASSERT_EQ(gl_renderer_fbo_peek(0, 0, 1024, 512, whole.data()), 1);
    EXPECT_TRUE(whole == shown.back());
}

// A 24-bit display is read from the CPU copy, which the renderer then keeps current by drawing
// every primitive into it too (render passes are refused meanwhile).
TEST_F(DebugDisplayRingGl, TwentyFourBitFramesAreTheCpuCopyTheyShowed) {
    const GpuBackend& t = GL_BACKEND;
    t.init(gpu_get_vram_ptr());
    t.set_draw_area(0, 0, 1023, 511);
    gl_renderer_restage_vram_after_savestate();
    gpu_write_gp1(0x08000001 | 1u << 4);
    static const std::vector<uint16_t> words(64 * 4, 0x2A5F);
    const struct Step {
        const char* what;
        void (*run)(const GpuBackend&);
    } steps[] = {
        {"fill", [](const GpuBackend& g) { g.fill_rect(0, 0, 320, 240, 0x4210); }},
        {"flat triangle", [](const GpuBackend& g) { g.draw_flat_triangle(10, 10, 150, 30, 40, 140, 0x03E0); }},
        {"nothing", [](const GpuBackend&) {}},
        {"upload", [](const GpuBackend& g) { g.vram_transfer_in(100, 200, 64, 4, words.data()); }},
        {"read-back", [](const GpuBackend&) { gl_renderer_sync_cpu(); }},
    };
    std::vector<RingVram> shown;
    for (const Step& s : steps) {
        s.run(t);
        shown.emplace_back(gpu_get_vram_ptr(), gpu_get_vram_ptr() + 1024 * 512);
        debug_server_record_frame(0);
    }
    EXPECT_TRUE(shown[1] != shown[0]) << "the triangle reached the CPU copy";
    EXPECT_TRUE(shown[3] != shown[2]) << "the upload reached the CPU copy";
    for (size_t f = 0; f < shown.size(); ++f) {
        const std::string shot = "{\"cmd\":\"display_ring_get\",\"frame\":" + std::to_string(f) + ",\"path\":\"f.png\"}";
        EXPECT_NE(run_debug_request(shot).find("\"depth24\":1}"), std::string::npos) << steps[f].what;
        const RingVram kept = display_ring_setup::kept_vram(scratch_, f);
        ASSERT_FALSE(kept.empty()) << steps[f].what;
        EXPECT_TRUE(kept == shown[f]) << steps[f].what;
    }
}

}  // namespace

}  // namespace display_ring_gl_test
