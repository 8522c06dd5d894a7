// Widescreen debug commands: site look-up, the margin override, the squash, tag statistics, the
// census and the column fix.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "debug/debug_reply.h"
#include "debug/server/output_folders.h"
#include "debug/server/video_hooks.h"
#include "frontend/game_run/debug_services/debug_video_hooks.h"
#include "frontend/startup/config_steps/title_widescreen_projection.h"
#include "gpu/enhancements.h"
#include "gpu/gpu_state.h"
#include "gpu/gte/gte_projection.h"
#include "gpu/pgxp/pgxp.h"
#include "gpu/software/sw_backend.h"
#include "gpu/widescreen/backgrounds/ws_backdrop.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/ws_internal.h"
#include "gpu/widescreen/ws_tags.h"
#include "gpu/widescreen/ws_title_config.h"

namespace widescreen_commands_test {

namespace {

std::string error_reply(int id, const std::string& text) {
    return "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"error\":\"" + text + "\"}\n";
}

bool has(const std::string& reply, const std::string& part) { return reply.find(part) != std::string::npos; }

class WidescreenCommands : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        gpu_ws_reset();
        folder_ = std::filesystem::temp_directory_path() /
                  ("ws_cmd_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        debug_set_output_folders("", folder_.c_str());
    }
    void TearDown() override {
        gpu_ws_reset();
        gte_set_display_aspect(4, 3);
        debug_set_output_folders("", "");
        std::filesystem::remove_all(folder_);
        reset_debug_commands();
    }
    std::filesystem::path folder_;
};

TEST_F(WidescreenCommands, MissingOrBadFieldsAnswerErrors) {
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {R"({"cmd":"ws_aspect_cone_site","id":2})", "missing address"},
        {R"({"cmd":"ws_aspect_cone_site","address":"0x80040000","id":2})", "aspect-cone site not configured"},
        {R"({"cmd":"ws_margin","id":2})", "missing value (>=0 to force, -1 to clear)"},
        {R"({"cmd":"ws_margin","value":-2,"id":2})", "missing value (>=0 to force, -1 to clear)"},
        {R"({"cmd":"ws_margin","value":"x","id":2})", "missing value (>=0 to force, -1 to clear)"},
        {R"({"cmd":"ws_aspect","den":3,"id":2})", "need num>0 den>0 (4 3 = squash off)"},
        {R"({"cmd":"ws_aspect","num":0,"den":3,"id":2})", "need num>0 den>0 (4 3 = squash off)"},
        {R"({"cmd":"ws_aspect","num":16,"id":2})", "need num>0 den>0 (4 3 = squash off)"},
        {R"({"cmd":"ws_census","id":2})", "missing start/end (or action on|off)"},
        {R"({"cmd":"ws_census","start":0,"id":2})", "missing start/end (or action on|off)"},
        {R"({"cmd":"ws_census","start":0,"end":-1,"action":"maybe","id":2})", "missing start/end (or action on|off)"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_debug_request(c.line), error_reply(2, c.error)) << c.line;
}

TEST_F(WidescreenCommands, ConeSiteFoundByEitherSegment) {
    const uint32_t address = 0x80040000u, word = 0x28420200u;
    const int32_t threshold = 724, object_reg = 4, x_reg = 5, z_reg = 6, y_reg = 7;
    const uint8_t guard = 0;
    const uint32_t counts[] = {0, 0, 0}, capacities[] = {0, 0, 0}, masks[] = {0, 0, 0};
    gpu_ws_set_aspect_cone(&address, &word, &threshold, &object_reg, &x_reg, &z_reg, &y_reg, &guard, 1, 0x800E0000u,
                           nullptr, 8, 20, 4, counts, capacities, masks);
    const std::string expected =
        "{\"id\":0,\"ok\":true,\"address\":\"0x80040000\",\"calls\":0,\"identity_43\":0,\"vanilla_keep\":0,"
        "\"visible_keep\":0,\"guard_keep\":0,\"hysteresis_keep\":0,\"outside_reject\":0,\"queue_reject\":0}\n";
    EXPECT_EQ(run_debug_request(R"({"cmd":"ws_aspect_cone_site","address":"0x80040000"})"), expected);
    EXPECT_EQ(run_debug_request(R"({"cmd":"ws_aspect_cone_site","address":"00040000"})"), expected);
}

TEST_F(WidescreenCommands, MarginOverrideSetAndCleared) {
    const std::string forced = run_debug_request(R"({"cmd":"ws_margin","value":12})");
    EXPECT_TRUE(has(forced, "{\"id\":0,\"ok\":true,\"override\":12,\"x_margin\":")) << forced;
    const std::string cleared = run_debug_request(R"({"cmd":"ws_margin","value":-1})");
    EXPECT_TRUE(has(cleared, "\"override\":-1,")) << cleared;
}

TEST_F(WidescreenCommands, HudModeSwitchesNativeWideRectangleTagging) {
    EXPECT_FALSE(ws_config().nw_hud_rect_tagging);
    EXPECT_TRUE(has(run_debug_request(R"({"cmd":"ws_hud_mode","tag_rects":2})"), "\"tag_rects\":1"));
    EXPECT_TRUE(ws_config().nw_hud_rect_tagging);
    EXPECT_TRUE(has(run_debug_request(R"({"cmd":"ws_hud_mode","tag_rects":0})"), "\"tag_rects\":0"));
    EXPECT_FALSE(ws_config().nw_hud_rect_tagging);
    run_debug_request(R"({"cmd":"ws_hud_mode","tag_rects":1})");
    gpu_ws_reset();
    EXPECT_FALSE(ws_config().nw_hud_rect_tagging);
}

TEST_F(WidescreenCommands, AspectAnswersItsTerms) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"ws_aspect","num":4,"den":3})"),
              "{\"id\":0,\"ok\":true,\"num\":4,\"den\":3}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"ws_aspect","num":16,"den":9})"),
              "{\"id\":0,\"ok\":true,\"num\":16,\"den\":9}\n");
}

TEST_F(WidescreenCommands, TagStatsHoldFourObjects) {
    const std::string reply = run_debug_request("ws_tag_stats");
    EXPECT_EQ(reply.rfind("{\"id\":0,\"ok\":true,\"frame\":", 0), 0u) << reply;
    const std::string zero =
        "{\"tag_calls\":0,\"tag_rejected\":0,\"hit\":0,\"stale\":0,\"guard_mismatch\":0,\"last_tag_frame\":0,"
        "\"last_hit_frame\":0}";
    EXPECT_TRUE(has(reply, ",\"hud\":" + zero + ",\"background\":" + zero + ",\"hud_roles\":" + zero +
                               ",\"world_roles\":" + zero + "}\n"))
        << reply;
}

TEST_F(WidescreenCommands, CensusActionWinsOverARange) {
    EXPECT_TRUE(has(run_debug_request(R"({"cmd":"ws_census","action":"on","start":0,"end":5})"),
                    "{\"id\":0,\"ok\":true,\"on\":1,\"seq\":"));
    EXPECT_TRUE(has(run_debug_request(R"({"cmd":"ws_census","action":"off"})"), "{\"id\":0,\"ok\":true,\"on\":0,"));
    const std::string dump = run_debug_request(R"({"cmd":"ws_census","start":0,"end":5,"out":"c.csv"})");
    EXPECT_TRUE(has(dump, "\"path\":\"" + (folder_ / "c.csv").string() + "\"")) << dump;
    const std::string refused = run_debug_request(R"({"cmd":"ws_census","start":0,"end":5,"out":"../c.csv"})");
    EXPECT_TRUE(has(refused, "\"ok\":false")) << refused;
}

TEST_F(WidescreenCommands, FreshfixWithoutValidation) {
    const std::string reply = run_debug_request("qvr6_freshfix");
    EXPECT_TRUE(has(reply, "\"validate_total\":0,\"validate_bad\":-1}")) << reply;
    EXPECT_TRUE(has(run_debug_request(R"({"cmd":"qvr6_freshfix","on":1})"), "\"freshfix\":1,"));
    EXPECT_TRUE(has(run_debug_request(R"({"cmd":"qvr6_freshfix","on":0})"), "\"freshfix\":0,"));
}

TEST_F(WidescreenCommands, NativeWideThroughTheFrontEnd) {
    debug_video_hooks_register();
    const int before = psx_ws_get_native_wide();
    const std::string on = run_debug_request(R"({"cmd":"ws_nw","on":1})");
    EXPECT_EQ(on.rfind("{\"id\":0,\"ok\":true,\"native_wide\":1,\"mode\":", 0), 0u) << on;
    EXPECT_NE(on.find(",\"projection_correction\":0,\"projection_vertices\":0,\"nclip_rescues\":"), std::string::npos);
    EXPECT_EQ(psx_ws_get_native_wide(), 1);
    EXPECT_EQ(run_debug_request(R"({"cmd":"ws_nw","on":0})").rfind("{\"id\":0,\"ok\":true,\"native_wide\":0,", 0), 0u);
    psx_ws_set_native_wide(before);
    debug_set_video_hooks(nullptr);
}

TEST_F(WidescreenCommands, NativeWideProjectionCorrectionSwitchAndVertices) {
    const auto members = [](int on, int vertices) {
        return ",\"projection_correction\":" + std::to_string(on) + ",\"projection_vertices\":" +
               std::to_string(vertices) + ",\"nclip_rescues\":";
    };
    const std::string on = run_debug_request(R"({"cmd":"ws_nw","projection_correction":1})");
    EXPECT_NE(on.find(members(1, 0)), std::string::npos) << on;
    EXPECT_EQ(gpu_ws_native_wide_projection_correction(nullptr), 1);
    EXPECT_EQ(pgxp_enabled(), 1);  // the correction reads precise geometry
    gpu_native_wide_correction_count_hit();
    gpu_native_wide_correction_count_hit();
    for (const char* line : {R"({"cmd":"ws_nw"})", R"({"cmd":"ws_nw","projection_correction":-1})",
                             R"({"cmd":"ws_nw","projection_correction":"x"})"}) {
        const std::string kept = run_debug_request(line);
        EXPECT_NE(kept.find(members(1, 2)), std::string::npos) << line << kept;
    }
    const std::string off = run_debug_request(R"({"cmd":"ws_nw","projection_correction":0})");
    EXPECT_NE(off.find(members(0, 0)), std::string::npos) << off;
    EXPECT_EQ(gpu_ws_native_wide_projection_correction(nullptr), 0);
}

TEST_F(WidescreenCommands, DebugStretchSelector) {
    const int on = g_ws_bd_stretch_on, pct = g_ws_bd_stretch_pct, phase = g_ws_bd_phase_mode;
    g_ws_bd_stretch_on = 0;
    g_ws_bd_phase_mode = 0;
    EXPECT_EQ(run_debug_request(R"({"cmd":"ws_dbg_stretch","mode":1,"pct":120,"lo":"0x80012345","hi":"A01FFFFF","clut":"0x12345"})"),
              "{\"id\":0,\"ok\":true,\"mode\":1,\"on\":1,\"pct\":120,\"lo\":\"00012345\",\"hi\":\"001fffff\","
              "\"clut\":\"2345\",\"matched\":0,\"matched_tagged\":0,\"applied\":0}\n");
    EXPECT_EQ(g_dbg_mode, 1);
    EXPECT_EQ(g_ws_bd_phase_mode, 1) << "a selector mode stretches in phase mode";
    const std::string kept = run_debug_request(R"({"cmd":"ws_dbg_stretch","mode":-1,"pct":"x"})");
    EXPECT_NE(kept.find("\"mode\":1,\"on\":1,\"pct\":120,\"lo\":\"00012345\""), std::string::npos) << kept;
    g_ws_bd_stretch_on = on;
    g_ws_bd_stretch_pct = pct;
    g_ws_bd_phase_mode = phase;
}

TEST_F(WidescreenCommands, FragmentReportsOpenAfterOk) {
    EXPECT_EQ(run_debug_request("ws_backdrop_ring").rfind("{\"id\":0,\"ok\":true,\"seq\":", 0), 0u)
        << run_debug_request("ws_backdrop_ring");
    EXPECT_EQ(run_debug_request("ws_ui_groups").rfind("{\"id\":0,\"ok\":true,\"active\":", 0), 0u)
        << run_debug_request("ws_ui_groups");
}

}  // namespace

}  // namespace widescreen_commands_test
