// Commands whose services are stand-ins (precise NCLIP, the host sampler, the backdrop controls,
// replacement textures), the GTE's far-geometry controls and the resident commands of an empty
// registry.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "debug/debug_reply.h"
#include "debug/server/video_hooks.h"
#include "frontend/frame_loop/presenting/adaptive_aspect.h"
#include "frontend/game_run/debug_services/debug_video_hooks.h"
#include "gpu/gte/gte.h"
#include "gpu/gte/gte_far_geometry.h"
#include "gpu/hd_textures/hd_textures.h"
#include "gpu/hd_textures/hd_textures_image.h"
#include "gpu/hd_textures/hd_textures_session.h"
#include "gpu/software/sw_backend.h"
#include "gpu/widescreen/backgrounds/ws_backdrop.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/ws_tags.h"
#include "gpu/widescreen/ws_title_config.h"
#include "mods/runtime/resident_packs/resident_packs.h"
#include "runtime/interpreter/interp_ws_backdrop.h"
#include "support/scratch_dir.h"

namespace stand_in_commands_test {

namespace {

std::string ok_reply(const std::string& members) { return "{\"id\":3,\"ok\":true," + members + "}\n"; }

std::string error_reply(const std::string& text) { return "{\"id\":3,\"ok\":false,\"error\":\"" + text + "\"}\n"; }

class StandInCommands : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        debug_video_hooks_register();
    }
    void TearDown() override { reset(); }
    static void reset() {
        debug_set_video_hooks(nullptr);
        frame_adaptive_aspect_reset();
        reset_debug_commands();
        gpu_ws_reset();
        PSXZorv::GTE::far_geometry_reset();
        g_ws_bd_stretch_on = 1;
        g_ws_bd_stretch_pct = 0;
        g_ws_backdrop_lo = g_ws_backdrop_hi = 0;
        gpu_hd_textures_shutdown();
        PSXZorvV4::resident_packs_clear_for_tests();
    }
};

TEST_F(StandInCommands, RepliesOfAbsentServices) {
    struct Case {
        const char* line;
        std::string reply;
    };
    const Case cases[] = {
        {R"({"cmd":"host_profile","top":1000,"id":3})",
         ok_reply("\"supported\":0,\"seq\":0,\"image_base\":\"0x0\",\"samples\":0,\"unbinned\":0,\"top\":[],"
                  "\"modules\":[]")},
        {R"({"cmd":"resident_status","id":3})", ok_reply("\"packs\":[]")},
        {R"({"cmd":"resident_events","id":3})", ok_reply("\"total\":0,\"capacity\":8192,\"entries\":[]")},
        {R"({"cmd":"resident_events","count":"many","id":3})",
         ok_reply("\"total\":0,\"capacity\":8192,\"entries\":[]")},
        {R"({"cmd":"ws_hud_mode","tag_rects":5,"id":3})", ok_reply("\"tag_rects\":1")},
        {R"({"cmd":"ws_hud_mode","tag_rects":0,"id":3})", ok_reply("\"tag_rects\":0")},
        {R"({"cmd":"hd_uploads","x":10,"y":20,"id":3})", ok_reply("\"count\":0,\"uploads\":[]")},
        {R"({"cmd":"hd_textures","id":3})",
         ok_reply("\"root\":\"\",\"active\":false,\"replacements\":false,\"dump\":false,\"format\":0,"
                  "\"backend\":\"software\",\"replacement_backend_supported\":false,\"replacement_count\":0,"
                  "\"draw_queries\":0,\"matched_draws\":0,\"ready_draws\":0,\"applied_draws\":0,\"dumped_textures\":0,"
                  "\"pending_dump_sources\":0,\"composition_hits\":0,\"composition_builds\":0,"
                  "\"composition_pixels\":0,\"gl_uploads\":0,\"gl_evictions\":0,\"decoded_images\":0,"
                  "\"decode_evictions\":0,\"decoded_bytes\":0,\"diagnostic\":\"\"")},
    };
    for (const Case& c : cases) EXPECT_EQ(run_debug_request(c.line), c.reply) << c.line;
}

TEST_F(StandInCommands, MissingOrWrongFieldsAnswerErrors) {
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {R"({"cmd":"ws_hud_mode","id":3})", "missing tag_rects (0|1)"},
        {R"({"cmd":"ws_hud_mode","tag_rects":-1,"id":3})", "missing tag_rects (0|1)"},
        {R"({"cmd":"ws_hud_mode","tag_rects":"on","id":3})", "missing tag_rects (0|1)"},
        {R"({"cmd":"display_aspect","id":3})", "invalid display aspect (4:3 or wider, terms 1..99)"},
        {R"({"cmd":"display_aspect","num":3,"den":4,"id":3})", "invalid display aspect (4:3 or wider, terms 1..99)"},
        {R"({"cmd":"display_aspect","num":160,"den":90,"id":3})", "invalid display aspect (4:3 or wider, terms 1..99)"},
        {R"({"cmd":"display_aspect","num":"x","den":9,"id":3})", "invalid display aspect (4:3 or wider, terms 1..99)"},
        {R"({"cmd":"display_aspect","adaptive":1,"id":3})", "invalid display aspect (4:3 or wider, terms 1..99)"},
        {R"({"cmd":"resident_events","count":0,"id":3})", "count must be positive"},
        {R"({"cmd":"resident_events","count":-4,"id":3})", "count must be positive"},
        {R"({"cmd":"hd_textures","replacements":2,"id":3})", "replacements and dump must be 0 or 1"},
        {R"({"cmd":"hd_textures","dump":-3,"id":3})", "replacements and dump must be 0 or 1"},
        {R"({"cmd":"hd_textures","dump":1,"id":3})", "no texture pack is configured; enable the mod and click Play"},
        {R"({"cmd":"hd_textures","reload":1,"id":3})", "no texture pack is configured; enable the mod and click Play"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_debug_request(c.line), error_reply(c.error)) << c.line;
}

// One RTPS of a vertex at depth z.
void project_at(int16_t z) {
    CPUState cpu{};
    gte_write_ctrl(&cpu, 0, 0x1000);
    gte_write_ctrl(&cpu, 2, 0x1000);
    gte_write_ctrl(&cpu, 4, 0x1000);
    gte_write_ctrl(&cpu, 26, 200);
    gte_write_data(&cpu, 0, 100);
    gte_write_data(&cpu, 1, uint16_t(z));
    psx_hle_gte_execute(&cpu, 0x01u | 1u << 19);
}

TEST_F(StandInCommands, FarThresholdDomeAndProbeReachTheGte) {
    gpu_ws_set_full_2d(1);  // drawn wide: the dome rule may count
    const std::string zeros = "\"sz_min\":0,\"sz_max\":0,\"sz_n\":0,\"sz_far\":0";
    EXPECT_EQ(run_debug_request(R"({"cmd":"ws_far_threshold","t":300,"id":3})"),
              ok_reply("\"threshold\":300," + zeros));
    EXPECT_EQ(gte_ws_get_far_threshold(), 300);
    EXPECT_EQ(run_debug_request(R"({"cmd":"ws_far_threshold","id":3})"), ok_reply("\"threshold\":300," + zeros));
    EXPECT_EQ(run_debug_request(R"({"cmd":"ws_dome","id":3})"), ok_reply("\"on\":1,\"num\":16,\"den\":9"));
    project_at(250);
    project_at(400);
    EXPECT_EQ(run_debug_request(R"({"cmd":"ws_far_threshold","id":3})"),
              ok_reply("\"threshold\":300,\"sz_min\":250,\"sz_max\":400,\"sz_n\":2,\"sz_far\":1"));
    EXPECT_EQ(run_debug_request(R"({"cmd":"ws_dome","on":0,"num":21,"den":9,"id":3})"),
              ok_reply("\"on\":0,\"num\":21,\"den\":9"));
    project_at(400);
    EXPECT_EQ(run_debug_request(R"({"cmd":"ws_far_threshold","id":3})"), ok_reply("\"threshold\":300," + zeros));

    EXPECT_EQ(run_debug_request(R"({"cmd":"ws_dome_probe","on":1,"thr":50,"id":3})"),
              ok_reply("\"n\":0,\"funcs\":[]"));
    project_at(40);
    project_at(700);
    project_at(60);
    const std::string held = "\"n\":1,\"funcs\":[{\"ra\":\"0x00000000\",\"n\":2,\"max_sz\":700}]";
    EXPECT_EQ(run_debug_request(R"({"cmd":"ws_dome_probe","id":3})"), ok_reply(held));
    EXPECT_EQ(run_debug_request(R"({"cmd":"ws_dome_probe","on":0,"id":3})"), ok_reply(held));
    project_at(800);
    EXPECT_EQ(run_debug_request(R"({"cmd":"ws_dome_probe","on":1,"id":3})"), ok_reply("\"n\":0,\"funcs\":[]"));
}

TEST_F(StandInCommands, DisplayAspectFixedOrAdaptive) {
    int w = 0, h = 0;
    EXPECT_EQ(run_debug_request(R"({"cmd":"display_aspect","num":16,"den":9,"id":3})"),
              ok_reply("\"num\":16,\"den\":9,\"adaptive\":0"));
    frame_display_aspect(&w, &h);
    EXPECT_EQ(w * 100 + h, 1609);
    EXPECT_EQ(run_debug_request(R"({"cmd":"display_aspect","num":3,"den":4,"id":3})"),
              error_reply("invalid display aspect (4:3 or wider, terms 1..99)"));
    frame_display_aspect(&w, &h);
    EXPECT_EQ(w * 100 + h, 1609);
    EXPECT_EQ(run_debug_request(R"({"cmd":"display_aspect","num":21,"den":9,"adaptive":1,"id":3})"),
              ok_reply("\"num\":21,\"den\":9,\"adaptive\":1"));
    psx_debug_display_aspect(4, 3, 0);
    debug_set_video_hooks(nullptr);
    EXPECT_EQ(run_debug_request(R"({"cmd":"display_aspect","num":16,"den":9,"id":3})"), error_reply("not available"));
}

TEST_F(StandInCommands, BackdropMarginStoresAndNamesItsMode) {
    struct Case {
        const char* line;
        const char* members;
    };
    const Case cases[] = {
        {R"({"cmd":"ws_backdrop_margin","id":3})", "\"margin\":0,\"mode\":\"off\""},
        {R"({"cmd":"ws_backdrop_margin","m":-5,"id":3})", "\"margin\":-5,\"mode\":\"whole-row\""},
        {R"({"cmd":"ws_backdrop_margin","id":3})", "\"margin\":-5,\"mode\":\"whole-row\""},
        {R"({"cmd":"ws_backdrop_margin","m":-123456789,"id":3})", "\"margin\":-5,\"mode\":\"whole-row\""},
        {R"({"cmd":"ws_backdrop_margin","m":-2,"id":3})", "\"margin\":-2,\"mode\":\"adaptive\""},
        {R"({"cmd":"ws_backdrop_margin","m":12,"id":3})", "\"margin\":12,\"mode\":\"widen-cols\""},
        {R"({"cmd":"ws_backdrop_margin","m":0,"id":3})", "\"margin\":0,\"mode\":\"off\""},
    };
    for (const Case& c : cases) EXPECT_EQ(run_debug_request(c.line), ok_reply(c.members)) << c.line;
    g_ws_bd_margin = 7;
    EXPECT_EQ(run_debug_request(R"({"cmd":"ws_backdrop_margin","id":3})"),
              ok_reply("\"margin\":7,\"mode\":\"widen-cols\""));
}

TEST_F(StandInCommands, BackdropStretchSetsTheSwitchAmountThresholdAndPhaseMode) {
    g_ws_backdrop_lo = 0x80100000u;
    g_ws_backdrop_hi = 0x8010ABCDu;
    const std::string dbg =
        ",\"dbg\":{\"applied\":0,\"prims\":0,\"wide_cur\":0,\"base\":0,\"wide_w\":0,\"off\":0,"
        "\"bd_lo\":\"80100000\",\"bd_hi\":\"8010abcd\",\"src_lo\":\"00000000\",\"src_hi\":\"00000000\"}";
    EXPECT_EQ(run_debug_request(R"({"cmd":"ws_backdrop_stretch","id":3})"),
              ok_reply("\"on\":1,\"pct\":0,\"thresh\":0,\"mode\":0" + dbg));
    EXPECT_EQ(run_debug_request(R"({"cmd":"ws_backdrop_stretch","on":0,"pct":125,"thresh":4,"mode":1,"id":3})"),
              ok_reply("\"on\":0,\"pct\":125,\"thresh\":4,\"mode\":1" + dbg));
    EXPECT_EQ(g_ws_bd_stretch_on, 0);
    EXPECT_EQ(g_ws_bd_stretch_pct, 125);
    EXPECT_EQ(g_ws_bd_phase_thresh, 4);
    EXPECT_EQ(g_ws_bd_phase_mode, 1);
    EXPECT_EQ(run_debug_request(R"({"cmd":"ws_backdrop_stretch","on":-1,"pct":"x","thresh":-3,"id":3})"),
              ok_reply("\"on\":0,\"pct\":125,\"thresh\":4,\"mode\":1" + dbg));
}

TEST_F(StandInCommands, HdTexturesSwitchesAnOpenSession) {
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("hd_cmd_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    char error[512] = "";
    ASSERT_EQ(gpu_hd_textures_configure(root.c_str(), 1, 0, error, sizeof error), 1) << error;
    const std::string head = "{\"id\":3,\"ok\":true,\"root\":\"" + root.string() + "\",";
    const std::string opened = run_debug_request(R"({"cmd":"hd_textures","id":3})");
    // A folder without Hashes.ini or key-named pictures is served as the folder format (2).
    EXPECT_EQ(opened.rfind(head + "\"active\":true,\"replacements\":true,\"dump\":false,\"format\":2,", 0), 0u)
        << opened;
    const std::string dumping = run_debug_request(R"({"cmd":"hd_textures","dump":1,"id":3})");
    EXPECT_EQ(dumping.rfind(head + "\"active\":true,\"replacements\":true,\"dump\":true,", 0), 0u) << dumping;
    const std::string off = run_debug_request(R"({"cmd":"hd_textures","replacements":0,"id":3})");
    EXPECT_EQ(off.rfind(head + "\"active\":true,\"replacements\":false,\"dump\":true,", 0), 0u) << off;
    const std::string reloaded = run_debug_request(R"({"cmd":"hd_textures","reload":1,"id":3})");
    EXPECT_EQ(reloaded, off);
    EXPECT_EQ(gpu_hd_textures_dump_enabled(), 1);
    gpu_hd_textures_shutdown();
    std::filesystem::remove_all(root);
}

// The number after `"name":` in a reply.
uint64_t member(const std::string& reply, const std::string& name) {
    const size_t at = reply.find("\"" + name + "\":");
    return at == std::string::npos ? ~uint64_t{0} : std::stoull(reply.substr(at + name.size() + 3));
}

TEST_F(StandInCommands, HdTexturesSwitchesDumpingOnTheOpenSessionAndReloadsIt) {
    testsupport::ScratchDir dir("hd_cmd_dump");
    std::vector<uint16_t> vram(524288, 0);
    gpu_hd_textures_bind_vram(vram.data());
    char error[512] = "";
    ASSERT_EQ(gpu_hd_textures_configure(dir.path().c_str(), 0, 1, error, sizeof error), 1) << error;
    const int rect[4] = {0, 0, 15, 15};
    gpu_hd_textures_observe_draw(0x0001, 0, 480, rect, 0, 0);
    // Dumping off and on again keeps the session, and with it its counters.
    const std::string off = run_debug_request(R"({"cmd":"hd_textures","dump":0,"id":3})");
    EXPECT_NE(off.find("\"active\":false,\"replacements\":false,\"dump\":false,"), std::string::npos) << off;
    EXPECT_EQ(member(off, "draw_queries"), 1u) << off;
    const std::string on = run_debug_request(R"({"cmd":"hd_textures","dump":1,"id":3})");
    EXPECT_NE(on.find("\"dump\":true,"), std::string::npos) << on;
    gpu_hd_textures_observe_draw(0x0001, 0, 480, rect, 0, 0);
    EXPECT_EQ(member(run_debug_request(R"({"cmd":"hd_textures","id":3})"), "draw_queries"), 2u);
    // A reload reopens the pack on its root: counters start again.
    const std::string reloaded = run_debug_request(R"({"cmd":"hd_textures","reload":1,"id":3})");
    EXPECT_NE(reloaded.find("\"dump\":true,"), std::string::npos) << reloaded;
    EXPECT_EQ(member(reloaded, "draw_queries"), 0u) << reloaded;
    gpu_hd_textures_shutdown();
    gpu_hd_textures_bind_vram(nullptr);
}

// After a dump write failed, switching dumping off or reloading the pack once the folder can be
// written again works, and later draws are dumped.
TEST_F(StandInCommands, HdTexturesRecoversFromAFailedDumpWrite) {
    namespace fs = std::filesystem;
    for (const char* recover : {R"({"cmd":"hd_textures","dump":0,"id":3})", R"({"cmd":"hd_textures","reload":1,"id":3})"}) {
        SCOPED_TRACE(recover);
        testsupport::ScratchDir dir("hd_cmd_dump_fail");
        std::vector<uint16_t> vram(524288, 0x1111);
        gpu_hd_textures_bind_vram(vram.data());
        char error[512] = "";
        ASSERT_EQ(gpu_hd_textures_configure(dir.path().c_str(), 0, 1, error, sizeof error), 1) << error;
        const fs::path dumps = dir.path() / "dumps";
        const int rect[4] = {0, 0, 15, 15};
        auto draw = [&] {  // a 4-bit texture uploaded at (64, 0) and drawn once
            gpu_hd_textures_begin_upload(64, 0, 16, 16);
            gpu_hd_textures_track_upload(64, 0, 16, 16, nullptr);
            gpu_hd_textures_observe_draw(0x0001, 0, 480, rect, 0, 0);
        };
        fs::remove_all(dumps);
        std::ofstream(dumps) << "a file where the folder goes";
        draw();
        const std::string failed = run_debug_request(R"({"cmd":"hd_textures","dump":0,"id":3})");
        EXPECT_NE(failed.find("\"dump\":false,"), std::string::npos) << failed;
        EXPECT_NE(failed.find("cannot create texture dump directory: "), std::string::npos) << failed;
        EXPECT_EQ(gpu_hd_textures_dump_enabled(), 1);  // the failed flush keeps dumping on
        fs::remove(dumps);
        const std::string recovered = run_debug_request(recover);
        EXPECT_NE(recovered.find("\"ok\":true"), std::string::npos) << recovered;
        if (gpu_hd_textures_dump_enabled() == 0) run_debug_request(R"({"cmd":"hd_textures","dump":1,"id":3})");
        EXPECT_EQ(gpu_hd_textures_dump_enabled(), 1);
        draw();
        const std::string off = run_debug_request(R"({"cmd":"hd_textures","dump":0,"id":3})");
        EXPECT_EQ(gpu_hd_textures_dump_enabled(), 0) << off;
        size_t written = 0;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dumps, ec)) written += entry.path().extension() == ".png";
        EXPECT_EQ(written, 1u);
        gpu_hd_textures_shutdown();
        gpu_hd_textures_bind_vram(nullptr);
    }
}

}  // namespace

}  // namespace stand_in_commands_test
