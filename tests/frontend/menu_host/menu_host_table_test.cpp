// The in-game menu's host table: slots only record requests (taken once, the newest winning), the
// session codes and their ranges and posted mod changes for the look rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "config/folders.h"
#include "frontend/frame_loop/presenting/video_resolution.h"
#include "frontend/menu_host/menu_game_info.h"
#include "frontend/menu_host/menu_host.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "gpu/opengl/gl_settings.h"

namespace menu_host_table_test {

namespace {

class MenuHostTable : public testing::Test {
protected:
    void SetUp() override {
        menu_host_reset();
        video_resolution_reset();  // the renderer's live-scale flag decides a first resolution change
        cdrom_disc_roster_set(nullptr, 0, 0);
    }
    void TearDown() override {
        MenuHostRequests r{};
        menu_host_take_requests(&r);
        char changes[8][4][128];
        while (menu_host_take_mod_changes(changes, 8) > 0) {
        }
        menu_host_reset();
        video_resolution_reset();
    }
    static MenuHostRequests take() {
        MenuHostRequests r{};
        menu_host_take_requests(&r);
        return r;
    }
    static std::vector<std::string> mod_changes() {
        std::vector<std::string> out;
        char changes[8][4][128];
        const int n = menu_host_take_mod_changes(changes, 8);
        for (int i = 0; i < n; ++i) {
            out.push_back(std::string(changes[i][0]) + "|" + changes[i][1] + "|" + changes[i][2] + "|" + changes[i][3]);
        }
        return out;
    }
    const PsxMenuHost* host = menu_host_table();
};

TEST_F(MenuHostTable, LayoutAndVersion) {
    EXPECT_EQ(host->version, 2u);
    EXPECT_EQ(host->state_slot_count(), 12);
    EXPECT_EQ(host->netplay_active(), 0);
}

TEST_F(MenuHostTable, ExitKindsAndPause) {
    const struct {
        int kind, word;
    } cases[] = {{0, 1}, {1, 2}, {2, 3}, {7, 1}, {-1, 1}};
    for (const auto& c : cases) {
        host->request_exit(c.kind);
        EXPECT_EQ(take().exit, c.word) << c.kind;
        EXPECT_EQ(take().exit, 0) << "taken once";
    }
    EXPECT_EQ(host->set_paused(1), 1);
    EXPECT_EQ(take().pause_wanted, 1);
    EXPECT_EQ(take().pause_wanted, 1) << "the wish stays until resumed";
    EXPECT_EQ(host->set_paused(0), 1);
    EXPECT_EQ(take().pause_wanted, 0);
}

TEST_F(MenuHostTable, StateRequestsNewestWins) {
    EXPECT_EQ(host->state_save(-1), 0);
    EXPECT_EQ(host->state_save(12), 0);
    EXPECT_EQ(host->state_load(3), 0) << "an empty slot cannot be loaded";
    EXPECT_EQ(host->state_info(3, nullptr), 0);
    uint32_t pixel = 0;
    EXPECT_EQ(host->state_thumb(3, &pixel, 0, 1), 0);
    EXPECT_EQ(host->state_save(2), 1);
    EXPECT_EQ(host->state_save(5), 1);
    EXPECT_EQ(take().savestate, 5 + 257) << "two saves before a service save only the second slot";
    EXPECT_EQ(take().savestate, 0);
}

TEST_F(MenuHostTable, DiscInsertChecksTheRoster) {
    EXPECT_EQ(host->disc_count(), 0);
    EXPECT_EQ(host->disc_insert(1), -1);
    const char* paths[] = {"/nonexistent/a.cue", "/nonexistent/b.cue"};
    cdrom_disc_roster_set(paths, 2, 1);
    EXPECT_EQ(host->disc_count(), 2);
    EXPECT_STREQ(host->disc_path(2), "/nonexistent/b.cue");
    EXPECT_EQ(host->disc_insert(0), -1);
    EXPECT_EQ(host->disc_insert(3), -1);
    EXPECT_EQ(host->disc_insert(2), 0);
    EXPECT_EQ(take().disc_insert, 2);
    cdrom_disc_roster_set(nullptr, 0, 0);
}

TEST_F(MenuHostTable, SessionCodesAndRanges) {
    const struct {
        int code, value, result;
    } cases[] = {
        {2, 101, 0}, {2, -1, 0}, {2, 40, 1}, {9, 3, 0}, {9, 2, 1}, {14, 1, 1}, {13, 0, 0},
        {0, 0, 0},   {15, 0, 0}, {5, 0, 0},  {5, 1, 1}, {12, 4, 0}, {1, 2, 0},  // no window: scale disabled
    };
    for (const auto& c : cases) EXPECT_EQ(host->session_set(c.code, c.value), c.result) << c.code << "=" << c.value;
    const MenuHostRequests r = take();
    EXPECT_EQ(r.volume, 40);
    EXPECT_EQ(r.antialiasing, 2);
    EXPECT_EQ(r.dithering, 1);
    EXPECT_EQ(menu_host_take_clean_start(), 1);
    EXPECT_EQ(host->session_enabled(13), 0);
    EXPECT_EQ(host->session_enabled(2), 1);
    int v = -5;
    EXPECT_EQ(host->session_get(4, &v), 0) << "reinsert has no value";
    EXPECT_EQ(host->session_get(2, nullptr), 0);
}

TEST_F(MenuHostTable, AntialiasingReadsTheRendererUntilTheMenuSetsIt) {
    int v = -1;
    ASSERT_EQ(host->session_get(9, &v), 1);
    EXPECT_EQ(v, gl_renderer_post_aa());
    ASSERT_EQ(host->session_set(9, 2), 1);
    ASSERT_EQ(host->session_get(9, &v), 1);
    EXPECT_EQ(v, 2) << "before any service ran";
    ovl_look_posted_reset();
    ASSERT_EQ(host->session_get(9, &v), 1);
    EXPECT_EQ(v, gl_renderer_post_aa());
}

TEST_F(MenuHostTable, AnUnselectedResolutionIsEnabledThenSet) {
    EXPECT_EQ(host->session_set(6, 3), 2);
    EXPECT_EQ(mod_changes(), (std::vector<std::string>{
                                 "psx.enhancement.internal-resolution|internal-resolution||true",
                                 "psx.enhancement.internal-resolution|internal-resolution|resolution|4x"}));
    int v = -1;
    ASSERT_EQ(host->session_get(6, &v), 1);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(host->session_set(6, 0), 1) << "off for an unselected feature only notes the look";
    EXPECT_TRUE(mod_changes().empty());
    EXPECT_EQ(host->session_set(6, 7), 0);
}

TEST_F(MenuHostTable, ModSetNeedsItsTexts) {
    EXPECT_EQ(host->mod_set(nullptr, "f", "o", "v"), 0);
    EXPECT_EQ(host->mod_set("p", nullptr, "o", "v"), 0);
    EXPECT_EQ(host->mod_set("p", "f", "o", nullptr), 0);
    EXPECT_EQ(host->mod_set("p", "f", nullptr, "false"), 0) << "a feature change waits for the next start";
    EXPECT_EQ(mod_changes(), std::vector<std::string>{"p|f||false"});
    EXPECT_EQ(host->video_apply(nullptr), 0);
    PsxHostVideoSettings out{};
    host->video_get(nullptr);
    host->video_get(&out);
}

// The game information slot: the run's title and disc, the attach values, the sidecar paths in the
// program folder without a data folder; fields the menu does not own stay as the caller had them.
TEST_F(MenuHostTable, GameInformationForTheMenu) {
    struct Case {
        const char* name;
        const char* title;
        const char* disc;
        int lock_mode, lock_device, pad_mode;
        bool vulkan;
        int pad_modes_offered, fixed_kind, disc_count, renderer_count;
    };
    const Case cases[] = {
        {"a free pad type and a disc", "Quarrelmoor, The", "/games/q.cue", 0, 0, 2, false, 1, 0, 1, 2},
        {"a locked digital pad, no disc, Vulkan", "", "", 1, 1, 2, true, 0, 2, 0, 3},
    };
    psx_set_data_dir({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game_run_values_reset();
        game_run_values().title_name = c.title;
        game_run_values().offers_vulkan = c.vulkan;
        menu_game_info_store("/opt/psx/psxzorv", c.disc, c.lock_mode, c.lock_device, c.pad_mode);
        ZorvLauncherCGameInfo info{};
        info.memcard_slots = 7;  // not the menu's: left alone
        info.antialiasing_offered = 1;  // the menu's: it offers none
        ASSERT_NE(menu_host_table()->launcher_game_info, nullptr);
        menu_host_table()->launcher_game_info(&info);
        ASSERT_NE(info.title, nullptr);
        EXPECT_STREQ(info.title, c.title);
        EXPECT_STREQ(info.system_name, "PLAYSTATION");
        EXPECT_STREQ(info.platform_id, "psx");
        EXPECT_STREQ(info.settings_path, "/opt/psx/config.ini");
        EXPECT_STREQ(info.keybinds_path, "/opt/psx/keybinds.ini");
        EXPECT_EQ(info.player_count, 1);
        EXPECT_EQ(info.pad_modes_offered, c.pad_modes_offered);
        EXPECT_EQ(info.analog_policy, c.fixed_kind);
        EXPECT_EQ(info.single_controller_page, c.lock_device);
        EXPECT_EQ(info.renderer_count, c.renderer_count);
        EXPECT_STREQ(info.renderer_labels[1], "OpenGL");
        EXPECT_EQ(info.vrr_offered, 1);
        EXPECT_EQ(info.hide_linear_filter, 1);
        EXPECT_EQ(info.antialiasing_offered, 0);
        EXPECT_NE(info.mod_provider, nullptr);
        EXPECT_NE(info.disc_verify, nullptr);
        ASSERT_EQ(info.disc_count, c.disc_count);
        ASSERT_NE(info.discs, nullptr);
        EXPECT_EQ(info.discs[0].number, 1);
        EXPECT_STREQ(info.discs[0].label, "Game disc");
        EXPECT_STREQ(info.discs[0].default_path, c.disc);
        EXPECT_EQ(info.memcard_slots, 7);
    }
    menu_host_table()->launcher_game_info(nullptr);
    menu_game_info_store(nullptr, nullptr, 0, 0, 0);
    game_run_values_reset();
}

}  // namespace

}  // namespace menu_host_table_test
