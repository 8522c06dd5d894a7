// GPU and GTE inspection, video settings, dynamic resolution and the OpenGL renderer commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "debug/debug_reply.h"
#include "debug/server/debug_server.h"
#include "support/json_check.h"
#include "debug/server/video_hooks.h"
#include "frontend/frame_loop/presenting/video_resolution.h"
#include "frontend/game_run/debug_services/debug_video_hooks.h"
#include "tests/gpu/opengl/gl_session.h"
#include "gpu/diagnostics/gpu_history.h"
#include "gpu/diagnostics/gpu_stats.h"
#include "gpu/opengl/gl_diagnostics.h"
#include "gpu/opengl/resolution/gl_dynres.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/software/sw_backend.h"
#include "gpu/vram.h"
#include "runtime/cpu_state.h"

namespace video_gpu_commands_test {

namespace {

std::string error_reply(int id, const std::string& text) {
    return "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"error\":\"" + text + "\"}\n";
}

bool has(const std::string& reply, const std::string& part) { return reply.find(part) != std::string::npos; }

// Each command answers one successful, well-formed JSON line.
void expect_well_formed(std::initializer_list<const char*> lines) {
    for (const char* line : lines) {
        std::string reply = run_debug_request(line);
        ASSERT_FALSE(reply.empty()) << line;
        EXPECT_EQ(reply.back(), '\n') << line;
        reply.pop_back();
        EXPECT_TRUE(testsupport::json_well_formed(reply.c_str())) << line << " " << reply;
        EXPECT_EQ(reply.find("\"ok\":true"), reply.find('{') + 1 + std::string("\"id\":0,").size()) << reply;
    }
}

class VideoGpuCommands : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        gpu_history_reset_for_test();
        debug_set_video_hooks(nullptr);
    }
    void TearDown() override {
        debug_set_video_hooks(nullptr);
        debug_server_set_cpu(nullptr);
        gpu_history_reset_for_test();
        video_resolution_reset();
        reset_debug_commands();
    }
};

TEST_F(VideoGpuCommands, MissingOrBadFieldsAnswerErrors) {
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {R"({"cmd":"gpu_frame_dump","id":1})", "missing frame"},
        {R"({"cmd":"gpu_frame_dump","frame":-2,"id":1})", "missing frame"},
        {R"({"cmd":"gpu_frame_dump","frame":"x","id":1})", "missing frame"},
        {R"({"cmd":"gte_state","id":1})", "no cpu"},
        {R"({"cmd":"video_set","id":1})", "video_set needs internal_resolution and/or supersample"},
        {R"({"cmd":"video_set","internal_resolution":"auto","id":1})",
         "video_set needs internal_resolution and/or supersample"},
        {R"({"cmd":"video_set","internal_resolution":0,"id":1})",
         "invalid internal_resolution (1 native, -1 match display, -2 auto, 2..8640 lines)"},
        {R"({"cmd":"video_set","internal_resolution":8641,"id":1})",
         "invalid internal_resolution (1 native, -1 match display, -2 auto, 2..8640 lines)"},
        {R"({"cmd":"video_set","internal_resolution":-3,"id":1})",
         "invalid internal_resolution (1 native, -1 match display, -2 auto, 2..8640 lines)"},
        {R"({"cmd":"video_set","internal_resolution":720,"supersample":999,"id":1})",
         "invalid supersample (1000..4000 thousandths)"},
        {R"({"cmd":"video_set","supersample":4001,"id":1})", "invalid supersample (1000..4000 thousandths)"},
        {R"({"cmd":"dynres_force","id":1})", "need scale (0 releases)"},
        {R"({"cmd":"dynres_force","scale":-1,"id":1})", "need scale (0 releases)"},
        {R"({"cmd":"dynres_force","scale":2,"id":1})", "dynamic resolution is not on"},
        {R"({"cmd":"dynres_check","id":1})", "need seq"},
        {R"({"cmd":"dynres_check","seq":"2,4","id":1})", "runtime scale steps are not available"},
        {R"({"cmd":"gl_fbo_peek","id":1})", "GL pipeline inactive or rect out of range"},
        {R"({"cmd":"gl_vram_diff","id":1})", "GL pipeline inactive"},
        {R"({"cmd":"frame_perf","id":1})",
         "no frame_perf samples (GL timer queries unavailable, or no GL frames yet)"},
        {R"({"cmd":"scanline","on":1,"id":1})", "not available"},
        {R"({"cmd":"dynres","id":1})", "not available"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_debug_request(c.line), error_reply(1, c.error)) << c.line;
}

TEST_F(VideoGpuCommands, GpuRecordsWithoutEntries) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"gpu_ring_stats","id":2})"),
              "{\"id\":2,\"ok\":true,\"total\":0,\"capacity\":0,\"max_words\":12,\"oldest_frame\":0,\"newest_frame\":0}\n");
    for (const char* count : {"0", "-5", "100000"}) {
        EXPECT_EQ(run_debug_request(std::string(R"({"cmd":"gpu_frame_dump","frame":7,"count":)") + count + "}"),
                  "{\"id\":0,\"ok\":true,\"frame\":7,\"count\":0,\"max_words\":12,\"entries\":[]}\n");
    }
    EXPECT_EQ(run_debug_request("get_quads"), "{\"id\":0,\"ok\":true,\"count\":0,\"quads\":[]}\n");
    EXPECT_EQ(run_debug_request("a0_history"), "{\"id\":0,\"ok\":true,\"count\":0,\"uploads\":[]}\n");
    EXPECT_EQ(run_debug_request("c0_history"), "{\"id\":0,\"ok\":true,\"count\":0,\"total\":0,\"reads\":[]}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"gte_ring_dump","render":5,"offset":-3})"),
              "{\"id\":0,\"ok\":true,\"total\":0,\"emitted\":0,\"entries\":[]}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"gte_intpl_dump","offset":-3})"),
              "{\"id\":0,\"ok\":true,\"total\":0,\"emitted\":0,\"offset\":0,\"entries\":[]}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"gte_intpl_dump","offset":9})"),
              "{\"id\":0,\"ok\":true,\"total\":0,\"emitted\":0,\"offset\":9,\"entries\":[]}\n");
    EXPECT_EQ(run_debug_request("gte_frame_stats"), "{\"id\":0,\"ok\":true,\"emitted\":0,\"frames\":[]}\n");
    EXPECT_EQ(run_debug_request("gte_latch_dump"), "{\"id\":0,\"ok\":true,\"latch_total\":0,\"emitted\":0,\"entries\":[]}\n");
}

TEST_F(VideoGpuCommands, OpcodeHistogramListsCountedBytes) {
    gpu_stats_count_opcode(0xE1);
    std::string expected = "{\"id\":0,\"ok\":true,\"opcodes\":{";
    const char* sep = "";
    for (uint32_t op = 0; op < 256; ++op) {
        if (gpu_get_opcode_count(op) == 0) continue;
        expected += sep + std::string("\"0x") + "0123456789ABCDEF"[op >> 4] + "0123456789ABCDEF"[op & 15] +
                    "\":" + std::to_string(gpu_get_opcode_count(op));
        sep = ",";
    }
    EXPECT_EQ(run_debug_request("gpu_opcodes"), expected + "}}\n");
}

TEST_F(VideoGpuCommands, RepliesAreWellFormed) {
    CPUState cpu{};
    debug_server_set_cpu(&cpu);
    expect_well_formed({"gpu_opcodes", "gpu_ring_stats", "a0_history", "c0_history", "get_quads", "gte_state",
                        "gte_ring_dump", "gte_intpl_dump", "gte_frame_stats", "gte_latch_dump", "video_info",
                        "post_aa", "texture_lod", "accurate_blending", "texture_filter", "dithering", "gl_ws_ablate",
                        "gl_wide_fast", "gl_texwin_batch", "bloom", "gl_interp", "gl_coh_ring", "gl_present_ring",
                        "batch_sites", "fmv_chroma"});
}

TEST_F(VideoGpuCommands, UploadsReadsAndQuads) {
    gpu_history_upload_begin(16, 32, 2, 1);
    gpu_history_upload_word(0x7FFF001F);
    gpu_history_upload_end();
    const std::string uploads = run_debug_request("a0_history");
    EXPECT_TRUE(has(uploads, "\"count\":1,\"uploads\":[{\"i\":0,\"x\":16,\"y\":32,\"w\":2,\"h\":1,")) << uploads;
    EXPECT_TRUE(has(uploads, "\"stk\":[\"0x")) << uploads;

    EXPECT_EQ(run_debug_request(R"({"cmd":"capture_quads","id":4})"), "{\"id\":4,\"ok\":true}\n");
    const int32_t x[4] = {0, 10, 0, 10}, y[4] = {0, 0, 20, 20};
    const uint32_t color[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
    gpu_shaded_quad_capture_note(x, y, color);
    EXPECT_EQ(run_debug_request("get_quads"),
              "{\"id\":0,\"ok\":true,\"count\":1,\"quads\":[{\"v\":[0,0,10,0,0,20,10,20],"
              "\"c\":[\"0x0000FF\",\"0x00FF00\",\"0xFF0000\",\"0xFFFFFF\"]}]}\n");
}

TEST_F(VideoGpuCommands, GteStateListsControlThenData) {
    CPUState cpu{};
    for (int i = 0; i < 32; ++i) {
        cpu.gte_ctrl[i] = 0xC0000000u + uint32_t(i);
        cpu.gte_data[i] = 0xD0000000u + uint32_t(i);
    }
    debug_server_set_cpu(&cpu);
    const std::string reply = run_debug_request("gte_state");
    EXPECT_EQ(reply.rfind("{\"id\":0,\"ok\":true,\"gte_exec\":0,\"gte_ctrl\":[\"0xC0000000\",\"0xC0000001\"", 0), 0u);
    EXPECT_TRUE(has(reply, "\"0xC000001F\"],\"gte_data\":[\"0xD0000000\",")) << reply;
    EXPECT_TRUE(has(reply, "\"0xD000001F\"]}\n")) << reply;
}

// The front end's own services behind the video commands.
TEST_F(VideoGpuCommands, VideoSetThroughTheFrontEnd) {
    debug_video_hooks_register();
    PsxHostVideoSettings before{};
    psx_video_current(&before);
    const std::string only_ss = run_debug_request(R"({"cmd":"video_set","supersample":2000,"id":3})");
    EXPECT_TRUE(has(only_ss, "\"internal_resolution\":" + std::to_string(before.internal_resolution) +
                                 ",\"supersample\":2000,"))
        << only_ss;
    EXPECT_EQ(only_ss.substr(only_ss.size() - 2), "}\n") << "one line, no empty line after it";
    const std::string automatic = run_debug_request(R"({"cmd":"video_set","internal_resolution":-2})");
    EXPECT_TRUE(has(automatic, "\"ok\":true,\"restart\":")) << automatic;
    EXPECT_TRUE(has(automatic, "\"internal_resolution\":-2,\"supersample\":2000,")) << automatic;
    EXPECT_TRUE(has(run_debug_request("dynres"), "{\"id\":0,\"ok\":true,\"")) << run_debug_request("dynres");
}

int s_forced = -7;
int fake_force(int level) {
    s_forced = level;
    return 3;
}

TEST_F(VideoGpuCommands, DynresForceReleasesWithZero) {
    DebugVideoHooks hooks{};
    hooks.dynres_force = fake_force;
    debug_set_video_hooks(&hooks);
    EXPECT_EQ(run_debug_request(R"({"cmd":"dynres_force","scale":0,"id":5})"),
              "{\"id\":5,\"ok\":true,\"level\":3,\"forced\":0}\n");
    EXPECT_EQ(s_forced, 0);
    EXPECT_EQ(run_debug_request(R"({"cmd":"dynres_force","scale":2,"id":5})"),
              "{\"id\":5,\"ok\":true,\"level\":3,\"forced\":1}\n");
    EXPECT_EQ(s_forced, 2);
}

int s_scan_on = 1;
float s_scan_strength = 0.5f;
void fake_set_scanlines(int on, float strength) {
    s_scan_on = on;
    s_scan_strength = strength;
}
void fake_scanlines(int* on, float* strength) {
    *on = s_scan_on;
    *strength = s_scan_strength;
}

TEST_F(VideoGpuCommands, ScanlineKeepsWhatIsOutOfRange) {
    s_scan_on = 1;
    s_scan_strength = 0.5f;
    DebugVideoHooks hooks{};
    hooks.set_scanlines = fake_set_scanlines;
    hooks.scanlines = fake_scanlines;
    debug_set_video_hooks(&hooks);
    EXPECT_EQ(run_debug_request(R"({"cmd":"scanline","pct":150})"),
              "{\"id\":0,\"ok\":true,\"scanlines\":1,\"strength_pct\":50}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"scanline","on":0,"pct":40})"),
              "{\"id\":0,\"ok\":true,\"scanlines\":0,\"strength_pct\":40}\n");
    EXPECT_FLOAT_EQ(s_scan_strength, 0.4f);
}

// The OpenGL renderer at scale 2 over the GPU's VRAM, with default settings; the software renderer
// again afterwards.
class GlRendererCommands : public GlSessionTest {
protected:
    void SetUp() override {
        reset_debug_commands();
        ASSERT_TRUE(restart_renderer(2)) << session_->error();
    }
    // The renderer afresh at `scale`; false when it could not start.
    static bool restart_renderer(int scale) {
        session_->stop();
        dyn_reset();
        if (!start_renderer(scale)) return false;
        GL_BACKEND.init(gpu_get_vram_ptr());
        GL_BACKEND.set_draw_area(0, 0, 1023, 511);
        GL_BACKEND.set_draw_offset(0, 0);
        gl_renderer_restage_vram_after_savestate();
        return true;
    }
    void TearDown() override {
        gl_renderer_set_bloom(0.0f);
        stop_renderer();
        dyn_reset();
        gl_diagnostics_reset();
        reset_debug_commands();
    }
};

TEST_F(GlRendererCommands, SettersMapIntoTheRenderersRange) {
    struct Case {
        const char* line;
        const char* reply;
    };
    const Case cases[] = {
        {R"({"cmd":"post_aa","mode":2})", "\"mode\":2,"},
        {R"({"cmd":"post_aa","mode":5})", "\"mode\":0,"},
        {R"({"cmd":"texture_lod","mode":1,"aniso":4})", "\"mode\":1,\"aniso\":4}"},
        {R"({"cmd":"texture_lod","aniso":32})", "\"mode\":1,\"aniso\":16}"},
        {R"({"cmd":"texture_lod"})", "\"mode\":1,\"aniso\":16}"},
        {R"({"cmd":"dithering","mode":2})", "\"mode\":2}"},
        {R"({"cmd":"dithering","mode":3})", "\"mode\":0}"},
        {R"({"cmd":"dithering","mode":-1})", "\"mode\":0}"},
        {R"({"cmd":"gl_ws_ablate","mode":3})", "\"mode\":3}"},
        {R"({"cmd":"gl_ws_ablate","mode":4})", "\"mode\":0}"},
        {R"({"cmd":"accurate_blending","on":0})", "\"on\":0}"},
        {R"({"cmd":"accurate_blending","on":7})", "\"on\":1}"},
        {R"({"cmd":"gl_wide_fast","on":0})", "\"on\":0}"},
        {R"({"cmd":"gl_texwin_batch","on":0})", "\"on\":0}"},
        {R"({"cmd":"fmv_chroma","on":1})", "\"on\":1,\"frames\":"},
        {R"({"cmd":"bloom","strength":"0.5"})", "\"strength\":0.000,"},
        {R"({"cmd":"bloom","strength":0.5})", "\"strength\":0.500,"},
        {R"({"cmd":"bloom","strength":3})", "\"strength\":0.500,"},
    };
    for (const Case& c : cases) {
        const std::string reply = run_debug_request(c.line);
        EXPECT_EQ(reply.rfind("{\"id\":0,\"ok\":true,", 0), 0u) << c.line << " " << reply;
        EXPECT_TRUE(has(reply, c.reply)) << c.line << " " << reply;
    }
    EXPECT_EQ(gl_renderer_texture_lod(), 1);
    EXPECT_EQ(gl_renderer_anisotropy(), 16);
    EXPECT_EQ(gl_renderer_accurate_blending(), 1);
}

TEST_F(GlRendererCommands, VramReadBacksAndComparison) {
    GL_BACKEND.fill_rect(100, 50, 4, 2, 0x7C1F);
    const std::string peek = run_debug_request(R"({"cmd":"gl_fbo_peek","x":99,"y":50,"w":3,"h":1})");
    EXPECT_TRUE(has(peek, "\"x\":99,\"y\":50,\"w\":3,\"h\":1,\"gpu_dirty\":")) << peek;
    EXPECT_TRUE(has(peek, "\"hex\":\"00007c1f7c1f\"}")) << peek;
    EXPECT_EQ(run_debug_request(R"({"cmd":"gl_fbo_peek","x":1020,"w":8})"),
              error_reply(0, "GL pipeline inactive or rect out of range"));
    gl_renderer_sync_cpu();
    const std::string same = run_debug_request("gl_vram_diff");
    EXPECT_TRUE(has(same, "\"mismatches\":0,\"bbox\":[1024,512,-1,-1],")) << same;
    EXPECT_TRUE(has(same, "\"samples_xy_fbo_cpu\":[]}")) << same;
    gpu_get_vram_ptr()[7 * 1024 + 3] ^= 0x1234;
    const std::string differ = run_debug_request("gl_vram_diff");
    EXPECT_TRUE(has(differ, "\"mismatches\":1,\"bbox\":[3,7,3,7],")) << differ;
    EXPECT_TRUE(has(differ, "\"samples_xy_fbo_cpu\":[[3,7,\"0x")) << differ;
    gpu_get_vram_ptr()[7 * 1024 + 3] ^= 0x1234;
}

TEST_F(GlRendererCommands, VideoInfoReportsTheLiveRenderer) {
    const std::string info = run_debug_request("video_info");
    EXPECT_TRUE(has(info, "\"gl\":1,")) << info;
    EXPECT_TRUE(has(info, "\"hr_scale\":2,")) << info;
    EXPECT_TRUE(has(info, "\"fbo_w\":2048,\"fbo_h\":1024,")) << info;
    EXPECT_EQ(run_debug_request("frame_perf"),
              error_reply(0, "no frame_perf samples (GL timer queries unavailable, or no GL frames yet)"));
}

TEST_F(GlRendererCommands, DynresCheckStepsKeepVram) {
    ASSERT_TRUE(restart_renderer(4)) << session_->error();
    GL_BACKEND.fill_rect(0, 0, 64, 64, 0x03E0);
    gl_renderer_set_dynamic_resolution(1);
    ASSERT_GE(gl_renderer_dynamic_resolution_ceiling(), 4);
    const std::string reply = run_debug_request(R"({"cmd":"dynres_check","seq":"2,4,2","id":8})");
    EXPECT_TRUE(has(reply, "{\"id\":8,\"ok\":true,\"hash0\":\"")) << reply;
    EXPECT_TRUE(has(reply, "\"mismatches\":0,\"restored\":4,\"steps\":[{\"to\":2,\"ok\":1,\"level\":2,\"same\":1,"))
        << reply;
    EXPECT_TRUE(has(reply, "{\"to\":4,\"ok\":1,\"level\":4,\"same\":1,")) << reply;
    EXPECT_EQ(std::count(reply.begin(), reply.end(), '{'), 4) << reply;
    GlDynresStats stats{};
    gl_renderer_dynres_stats(&stats);
    EXPECT_EQ(stats.current_scale, 4);
    const std::string bare = run_debug_request(R"({"cmd":"dynres_check","seq":3})");
    EXPECT_TRUE(has(bare, "\"steps\":[{\"to\":0,")) << bare;
}

TEST_F(GlRendererCommands, RepliesAreWellFormed) {
    expect_well_formed({"video_info", "post_shader", "bloom", "gl_interp", "gl_coh_ring", "gl_present_ring",
                        "batch_sites", "fmv_hd", "gl_vram_diff", R"({"cmd":"gl_fbo_peek","w":128,"h":128})"});
}

TEST_F(GlRendererCommands, RingsListRecentEvents) {
    run_debug_request(R"({"cmd":"gl_fbo_peek","x":0,"y":0})");
    const std::string coh = run_debug_request(R"({"cmd":"gl_coh_ring","n":1})");
    EXPECT_TRUE(has(coh, "\"events\":[[")) << coh;
    EXPECT_TRUE(has(coh, "\"peek\",0,0,7,0]]}")) << coh;
    const std::string pres = run_debug_request("gl_present_ring");
    EXPECT_TRUE(has(pres, "\"total\":0,\"now_ms\":")) << pres;
    EXPECT_TRUE(has(run_debug_request("batch_sites"), "\"tex\":[")) << run_debug_request("batch_sites");
}

}  // namespace

}  // namespace video_gpu_commands_test
