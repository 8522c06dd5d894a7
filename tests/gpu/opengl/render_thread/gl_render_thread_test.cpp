// The OpenGL render thread with its recording table: the same drawing gives the same VRAM with the
// thread off and on, uploads made while recording reach later reads, the mirrors answer without the
// thread, the deferred peek and the start's refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/gpu/opengl/gl_session.h"
#include "tests/gpu/gp0_scenes.h"
#include "gpu/backend.h"
#include "gpu/gpu_state.h"
#include "gpu/opengl/gl_diagnostics.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/interpolation/gl_interpolation.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/render_thread/gl_rt_backend.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/software/sw_backend.h"

namespace gl_render_thread_test {

namespace {

std::vector<uint16_t> read_all(const GpuBackend& t) {
    std::vector<uint16_t> out(1024 * 512, 0);
    t.vram_transfer_out(0, 0, 1024, 512, out.data());
    return out;
}

// A random stream of drawing, state and transfer commands with a frame end every 250 commands.
void random_stream(const GpuBackend& t, uint32_t seed, int count) {
    std::mt19937 rng(seed);
    auto r = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<uint16_t> block(32 * 32);
    for (int i = 0; i < count; ++i) {
        const uint16_t c = static_cast<uint16_t>(r(0, 0xFFFF));
        const uint32_t rgb = static_cast<uint32_t>(r(0, 0xFFFFFF));
        switch (r(0, 11)) {
        case 0: t.draw_flat_triangle(r(0, 400), r(0, 300), r(0, 400), r(0, 300), r(0, 400), r(0, 300), c); break;
        case 1:
            t.draw_gouraud_triangle(r(0, 400), r(0, 300), rgb, r(0, 400), r(0, 300), rgb ^ 0x7F7F7F, r(0, 400),
                                    r(0, 300), rgb >> 1);
            break;
        case 2: t.draw_flat_rect(r(0, 500), r(0, 400), r(1, 64), r(1, 64), c); break;
        case 3: t.draw_line(r(0, 500), r(0, 400), r(0, 500), r(0, 400), c); break;
        case 4: t.fill_rect(r(0, 60) * 16, r(0, 400), r(1, 8) * 16, r(1, 40), c); break;
        case 5: t.copy_rect(r(0, 600), r(0, 400), r(0, 600), r(0, 400), r(1, 48), r(1, 48)); break;
        case 6: {
            const int w = r(1, 32), h = r(1, 32);
            for (int k = 0; k < w * h; ++k) block[size_t(k)] = static_cast<uint16_t>(r(0, 0xFFFF));
            t.vram_transfer_in(r(0, 900), r(0, 450), w, h, block.data());
            break;
        }
        case 7:
            t.draw_textured_rect(r(0, 400), r(0, 300), r(1, 48), r(1, 48), r(0, 200), r(0, 200), r(0, 63) * 16,
                                 r(0, 500), static_cast<uint16_t>(r(0, 0x1FF)));
            break;
        case 8: t.set_semi_transparency(r(0, 1), r(0, 3)); break;
        case 9: t.set_mask_bits(r(0, 1), r(0, 1)); break;
        case 10: t.set_draw_offset(r(-20, 20), r(-20, 20)); break;
        default: t.vram_write(r(0, 1023), r(0, 511), c); break;
        }
        if (i % 250 == 249) gl_renderer_render_thread_frame_boundary();
    }
}

class GlRenderThread : public GlSessionTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(start_on_black_vram(1)) << session_->error();
        gr_install_table(&GL_BACKEND, GR_BACKEND_OPENGL);
    }
    void TearDown() override {
        g_gpu.display_depth = 0;
        gl_renderer_render_thread_stop();
        gl_renderer_set_hd_texture_mode(0);
        stop_renderer();
        gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
    }
    // The table the GPU core would use now.
    static const GpuBackend& table() { return *gl_backend_get(); }

    // Power-on drawing state and a black VRAM through the table.
    static void clear(const GpuBackend& t) {
        oracle::neutral_state(t);
        t.fill_rect(0, 0, 1024, 512, 0);
    }

    // Each drawing on a black VRAM with the render thread off, then on; the whole VRAM read back
    // after each (and what the drawing itself read back).
    struct Pass {
        std::vector<std::vector<uint16_t>> vram, reads;
    };
    Pass render(const std::vector<std::function<std::vector<uint16_t>(const GpuBackend&)>>& draws, bool threaded) {
        Pass pass;
        if (threaded) {
            EXPECT_EQ(gl_renderer_render_thread_start(2), 1);
            EXPECT_EQ(&table(), &GL_RT_BACKEND);
        }
        for (const auto& draw : draws) {
            clear(table());
            pass.reads.push_back(draw(table()));
            gl_renderer_render_thread_frame_boundary();
            pass.vram.push_back(read_all(table()));
            gl_renderer_render_thread_frame_boundary();
        }
        gl_renderer_render_thread_stop();
        EXPECT_EQ(&table(), &GL_BACKEND);
        return pass;
    }
};

TEST_F(GlRenderThread, EveryDemoSceneReadsBackTheSameWithTheThreadOffAndOn) {
    std::vector<std::function<std::vector<uint16_t>(const GpuBackend&)>> draws;
    const std::vector<oracle::Scene> scenes = oracle::scenes();
    for (const oracle::Scene& scene : scenes) draws.push_back(scene.draw);
    const Pass off = render(draws, false), on = render(draws, true);
    for (size_t i = 0; i < scenes.size(); ++i) {
        EXPECT_EQ(oracle::differing(off.vram[i], on.vram[i]), 0u) << scenes[i].name;
        EXPECT_EQ(off.reads[i], on.reads[i]) << scenes[i].name;
    }
}

TEST_F(GlRenderThread, ARandomStreamOf5000CommandsReadsBackTheSameWithTheThreadOffAndOn) {
    const std::vector<std::function<std::vector<uint16_t>(const GpuBackend&)>> draws = {
        [](const GpuBackend& t) {
            random_stream(t, 7, 5000);
            return std::vector<uint16_t>{};
        },
        [](const GpuBackend& t) {
            random_stream(t, 8, 5000);
            return std::vector<uint16_t>{};
        }};
    const Pass off = render(draws, false), on = render(draws, true);
    for (size_t i = 0; i < draws.size(); ++i) EXPECT_EQ(oracle::differing(off.vram[i], on.vram[i]), 0u) << i;
}

TEST_F(GlRenderThread, AnUploadWhileRecordingReachesTheNextVramRead) {
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    std::vector<uint16_t> block(16 * 8);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint16_t>(0x1234 + i * 7);
    table().vram_transfer_in(100, 50, 16, 8, block.data());
    table().vram_write(3, 4, 0x4321);
    EXPECT_EQ(table().vram_read(100 + 5, 50 + 2), block[2 * 16 + 5]);
    EXPECT_EQ(table().vram_read(3, 4), 0x4321);
    // The same after the context went back to the render thread and was taken again.
    gl_renderer_render_thread_frame_boundary();
    table().vram_transfer_in(200, 60, 16, 8, block.data());
    std::vector<uint16_t> out(16 * 8);
    table().vram_transfer_out(200, 60, 16, 8, out.data());
    EXPECT_EQ(out, block);
}

TEST_F(GlRenderThread, InHdTextureModeReadOutsComeFromTheRenderThreadsVramWithoutTheContext) {
    gl_renderer_set_hd_texture_mode(1);
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    std::vector<uint16_t> block(8 * 4);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint16_t>(0x0100 + i);
    table().fill_rect(0, 0, 1024, 512, 0x0421);
    table().vram_transfer_in(1020, 510, 8, 4, block.data());  // wraps at both edges
    std::vector<uint16_t> whole = read_all(table());
    std::vector<uint16_t> part(8 * 4, 0);
    table().vram_transfer_out(1020, 510, 8, 4, part.data());
    RenderThreadStats stats{};
    EXPECT_EQ(rt_get_stats(&stats)->acquires, 0u);
    EXPECT_EQ(part, block);
    EXPECT_EQ(whole[511 * 1024 + 1023], block[1 * 8 + 3]);
    EXPECT_EQ(whole[1 * 1024 + 3], block[3 * 8 + 7]);
    EXPECT_EQ(whole[100 * 1024 + 100], 0x0421);
    gl_renderer_render_thread_stop();
    gl_renderer_set_hd_texture_mode(0);
}

TEST_F(GlRenderThread, DrawAreaMirrorAnswersAsTheDirectPathClamps) {
    const struct {
        int x1, y1, x2, y2;
    } cases[] = {{0, 0, 1023, 511}, {-5, -1, 2000, 600}, {10, 20, 300, 200}, {1024, 512, -3, 7}};
    for (const auto& c : cases) {
        int direct[4], mirrored[4];
        GL_BACKEND.set_draw_area(c.x1, c.y1, c.x2, c.y2);
        GL_BACKEND.get_draw_area(&direct[0], &direct[1], &direct[2], &direct[3]);
        ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
        table().set_draw_area(c.x1, c.y1, c.x2, c.y2);
        table().get_draw_area(&mirrored[0], &mirrored[1], &mirrored[2], &mirrored[3]);
        RenderThreadStats stats{};
        EXPECT_EQ(rt_get_stats(&stats)->acquires, 0u) << "the mirror answers without the context";
        gl_renderer_render_thread_stop();
        EXPECT_EQ(std::vector<int>(direct, direct + 4), std::vector<int>(mirrored, mirrored + 4)) << c.x1;
    }
}

TEST_F(GlRenderThread, DeferredPeekReadsAtItsPlaceInTheStreamAndReportsFailures) {
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    table().fill_rect(64, 32, 16, 8, 0x7C1F);
    std::vector<uint16_t> peeked(16 * 8, 0);
    ASSERT_EQ(gl_renderer_fbo_peek_deferred(64, 32, 16, 8, peeked.data()), 1);
    EXPECT_EQ(peeked, std::vector<uint16_t>(16 * 8, 0x7C1F));
    RenderThreadStats stats{};
    EXPECT_EQ(rt_get_stats(&stats)->acquires, 0u) << "the peek does not take the context";

    uint16_t word = 0;
    const struct {
        int x, y, w, h;
    } refused[] = {{1020, 0, 8, 1}, {-1, 0, 1, 1}, {0, 510, 1, 4}, {0, 0, 0, 1}};
    for (const auto& c : refused) EXPECT_EQ(gl_renderer_fbo_peek_deferred(c.x, c.y, c.w, c.h, &word), 0) << c.x;
    EXPECT_EQ(gl_renderer_fbo_peek_deferred(0, 0, 1, 1, nullptr), 0);

    // A record that cannot be made is a failure, not a success.
    ASSERT_NE(rt_cmd_begin(kOpNothing, 0, 4), nullptr);
    word = 0xBEEF;
    EXPECT_EQ(gl_renderer_fbo_peek_deferred(64, 32, 1, 1, &word), 0);
    EXPECT_EQ(word, 0xBEEF);
    rt_cmd_commit();
}

TEST_F(GlRenderThread, StartRefusalsAndFramesInFlight) {
    gr_install_table(&SW_BACKEND, GR_BACKEND_SOFTWARE);
    EXPECT_EQ(gl_renderer_render_thread_start(2), 0);
    EXPECT_EQ(gl_renderer_render_thread_active(), 0);
    EXPECT_EQ(rth_render_vram(), nullptr);
    gr_install_table(&GL_BACKEND, GR_BACKEND_OPENGL);
    gl_renderer_set_cpu_auth_dual(1);
    EXPECT_EQ(gl_renderer_render_thread_start(2), 0);
    gl_renderer_set_cpu_auth_dual(0);
    gl_renderer_set_interpolation(1, 0, 120.0, 120.0, 60.0);
    EXPECT_EQ(gl_renderer_render_thread_start(2), 0) << "interpolation on";
    gl_renderer_set_interpolation(0, 0, 120.0, 120.0, 60.0);
    g_gpu.display_depth = 1;
    EXPECT_EQ(gl_renderer_render_thread_start(2), 0) << "a 24-bit display";
    g_gpu.display_depth = 0;
    EXPECT_EQ(rth_render_vram(), nullptr);

    const struct {
        int asked, in_flight;
    } frames[] = {{0, 1}, {1, 1}, {3, 3}, {20, 8}};
    for (const auto& f : frames) {
        ASSERT_EQ(gl_renderer_render_thread_start(f.asked), 1);
        EXPECT_EQ(gl_renderer_render_thread_start(f.asked), 1) << "a second start keeps the thread";
        RenderThreadStats stats{};
        EXPECT_EQ(rt_get_stats(&stats)->max_frames, f.in_flight) << f.asked;
        gl_renderer_render_thread_stop();
        EXPECT_EQ(gl_renderer_render_thread_active(), 0);
    }
}

TEST_F(GlRenderThread, AcquiresAreLoggedAndReleasedAtTheFrameBoundary) {
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    table().vram_read(0, 0);
    table().vram_read(1, 0);
    EXPECT_NE(rt_held(), 0);
    gl_renderer_render_thread_frame_boundary();
    EXPECT_EQ(rt_held(), 0);
    char json[4096];
    const int n = gl_renderer_render_thread_json(json, sizeof json);
    ASSERT_GT(n, 0);
    const std::string text(json);
    EXPECT_NE(text.find("\"active\":1,\"held\":0,\"max_frames\":2,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"acquires\":1,\"releases\":1,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"reason\":\"vram_read\"}],\"present_thread\":{\"active\":0,"), std::string::npos) << text;
}

TEST_F(GlRenderThread, TheVendorFlagFollowsTheContextsVendorString) {
    const char* vendor = reinterpret_cast<const char*>(glf.GetString(GL_VENDOR));
    ASSERT_NE(vendor, nullptr);
    EXPECT_EQ(gl_renderer_vendor_is_nvidia(), std::strstr(vendor, "NVIDIA") != nullptr ? 1 : 0) << vendor;
}

TEST_F(GlRenderThread, DirectWritesWhileHeldReachTheRenderThreadAtTheFrameBoundary) {
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    table().vram_read(0, 0);  // held
    table().vram_write(7, 9, 0x1357);
    EXPECT_NE(rth_render_vram()[9 * 1024 + 7], 0x1357) << "written on the emulation side only";
    gl_renderer_render_thread_frame_boundary();
    EXPECT_EQ(rt_held(), 0);
    rt_drain();
    EXPECT_EQ(rth_render_vram()[9 * 1024 + 7], 0x1357);
    EXPECT_EQ(table().vram_read(7, 9), 0x1357);
}

// A 24-bit display keeps the renderer on the emulation thread: found at a frame boundary it takes
// the context ("ineligible"), met by a drawing call it takes it there ("depth24"); the next boundary
// that finds the display 16-bit gives the context back.
TEST_F(GlRenderThread, A24BitDisplayHoldsTheContextUntilABoundaryFindsIt16Bit) {
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    const struct {
        bool draw;
        const char* reason;
    } cases[] = {{false, "ineligible"}, {true, "depth24"}};
    for (const auto& c : cases) {
        g_gpu.display_depth = 1;
        if (c.draw) table().fill_rect(0, 0, 8, 8, 0x001F);
        gl_renderer_render_thread_frame_boundary();
        EXPECT_NE(rt_held(), 0) << c.reason;
        table().fill_rect(8, 0, 8, 8, 0x03E0);  // drawn directly while held
        gl_renderer_render_thread_frame_boundary();
        EXPECT_NE(rt_held(), 0) << c.reason;
        RenderAcquireEvent event{};
        ASSERT_EQ(rt_acquire_events(&event, 1), 1);
        EXPECT_STREQ(event.reason, c.reason);
        g_gpu.display_depth = 0;
        gl_renderer_render_thread_frame_boundary();
        EXPECT_EQ(rt_held(), 0) << c.reason;
    }
    EXPECT_EQ(table().vram_read(0, 0), 0x001F);
    EXPECT_EQ(table().vram_read(8, 0), 0x03E0);
}

}  // namespace

}  // namespace gl_render_thread_test
