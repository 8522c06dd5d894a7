// The secondary views, the built-in browser and PLAY's commit in the launcher window under Xvfb,
// driven by automation scripts and checked on screenshots.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher/setup/launch_commit.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/views/ui_hotkeys.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/window/ui_browser.h"
#include "mods/package_store/selection/launcher_provider.h"
#include "tests/launcher/window/game_window_fixture.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace launcher_views_window_test {

namespace {

using launcher_window_test::GameWindowTest;
using launcher_window_test::Shot;
using launcher_window_test::load_shot;
using testsupport::ScopedEnv;
using testsupport::ScratchDir;

int count_colour(const Shot& shot, int x0, int y0, int x1, int y1, const ZuzColor& c) {
    return launcher_window_test::count_colour(shot, x0, y0, x1, y1, c, 20);
}

// The commit slot of a test provider; counts commits and can fail or block.
int g_commits = 0;
int g_commit_result = 1;
bool g_block = false;

int test_commit(void*, const char*) {
    ++g_commits;
    return g_commit_result;
}

const char* test_error(void*) { return "selected mod needs a newer disc"; }

int test_progress_commit(void*, const char*, LauncherModReportFn report, void* context) {
    ++g_commits;
    while (g_block) {
        if (report(context, 2.0f, "Waiting") == 0) return 0;
        SDL_Delay(5);
    }
    return g_commit_result;
}

void put(ZorvLauncherCModProvider& p, int slot, const void* fn) {
    std::memcpy(reinterpret_cast<unsigned char*>(&p) + slot * sizeof(void*), &fn, sizeof fn);
}

const char* const kLabels[] = {"Rewind", "Save states", "Fast-forward", "Fast-forward toggle"};

class LauncherViews : public GameWindowTest {
protected:
    LauncherViews() : GameWindowTest("launcher_views", "Views Test", "game.cue") {}
    void SetUp() override {
        GameWindowTest::SetUp();
        if (HasFatalFailure()) return;
        game_.assist_labels = kLabels;
        game_.assist_count = 4;
        game_.fastforward_min = 10;
        game_.fastforward_max = 50;
        game_.fastforward_unit = 10;
        put(provider_, 12, reinterpret_cast<const void*>(&test_commit));
        provider_.error = test_error;
        g_commits = 0;
        g_commit_result = 1;
        g_block = false;
    }

    ScopedEnv smoke_{"ZUZ_SMOKE_FRAMES", nullptr};
    ZorvLauncherCModProvider provider_{};
};

TEST_F(LauncherViews, EachViewOpens) {
    game_.mod_provider = &provider_;
    const ZuzColor& accent = launcher_theme_by_name("psx").accent;
    const ZuzColor& text = launcher_theme_by_name("psx").text;
    const ZuzColor& muted = launcher_theme_by_name("psx").text_muted;
    struct Region {
        int x0, y0, x1, y1;
        const ZuzColor* colour;
        int at_least;
    };
    struct Case {
        const char* key;
        int view;
        std::vector<Region> regions;
    };
    const Case cases[] = {
        {"settings", 1, {{30, 126, 330, 150, &text, 30}}},                        // the tab labels
        {"controller", 2, {}},
        {"mods", 4, {}},
        {"assist_tools", 5, {{48, 146, 260, 164, &accent, 20},                    // page title
                             {48, 530, 730, 548, &muted, 40}}},                   // keyboard-only note
        {"credits", 6, {{48, 146, 120, 164, &accent, 10}, {48, 180, 500, 198, &text, 40}}},
        {"lobby", 7, {{1010, 38, 1078, 58, &accent, 10}}},                        // the header's LOBBY
    };
    for (const Case& c : cases) {
        auto m = model();
        const std::string shot = dir_.file(std::string(c.key) + ".png");
        ASSERT_EQ(run(m.get(), std::string("view:") + c.key + ";wait:3;shot:" + shot), 2) << c.key;
        EXPECT_EQ(m->view, c.view) << c.key;
        const Shot img = load_shot(shot);
        ASSERT_EQ(img.w, 1100) << c.key;
        for (const Region& r : c.regions) {
            EXPECT_GE(count_colour(img, r.x0, r.y0, r.x1, r.y1, *r.colour), r.at_least) << c.key << " at " << r.x0;
        }
    }
}

TEST_F(LauncherViews, SettingsStartsOnGeneralAtEveryEntry) {
    // Display is chosen, the view left and entered again: General is selected once more, so the
    // Display tab's label is drawn on an unselected tab both times.
    auto m = model();
    const std::string first = dir_.file("display.png");
    const std::string again = dir_.file("again.png");
    ASSERT_EQ(run(m.get(), "view:settings;wait:2;click:178,138;wait:2;click:600,500;wait:2;shot:" + first +
                               ";view:dashboard;wait:2;view:settings;wait:2;shot:" + again),
              2);
    const Shot chosen = load_shot(first);
    const Shot reentered = load_shot(again);
    ASSERT_EQ(chosen.w, 1100);
    ASSERT_EQ(reentered.w, 1100);
    // The selected tab's fill differs from the unselected one: compare a pixel inside each tab.
    auto at = [](const Shot& img, int x, int y) {
        const unsigned char* p = img.at(x, y);
        return (p[0] << 16) | (p[1] << 8) | p[2];
    };
    EXPECT_EQ(at(chosen, 132, 126), at(reentered, 28, 126));    // selected: Display, then General
    EXPECT_EQ(at(chosen, 28, 126), at(reentered, 132, 126));    // unselected: General, then Display
    EXPECT_NE(at(chosen, 28, 126), at(chosen, 132, 126));
}

TEST_F(LauncherViews, OtherConsolesGetSettingsCardsInsteadOfTabs) {
    game_.system_name = "SUPER NINTENDO";
    game_.media_noun = "ROM";
    auto m = model();
    const std::string shot = dir_.file("cards.png");
    ASSERT_EQ(run(m.get(), "view:settings;wait:3;shot:" + shot), 2);
    EXPECT_EQ(m->view, 1);
    // No tab labels where the PlayStation tabs are.
    EXPECT_LT(count_colour(load_shot(shot), 30, 126, 330, 150, theme_.text), 5);
}

TEST_F(LauncherViews, BrowserPicksAFileInAFolder) {
    ScratchDir folder("browser_pick");
    ASSERT_TRUE(testsupport::write_text(folder.file("a.cue"), "x"));
    ASSERT_TRUE(testsupport::write_text(folder.file("b.cue"), "x"));
    ASSERT_TRUE(testsupport::write_text(folder.file("notes.txt"), "x"));
    auto m = model();
    PickRequest r = rom_pick_request(m.get(), "Select Disc", nullptr, 0, "PlayStation discs", false);
    r.patterns = {"*.cue"};
    r.start_path = folder.path().string();
    LauncherModel* target = m.get();
    r.on_pick = [target](const char* path) {
        if (path != nullptr) launcher_model_set_rom(target, path);
    };
    open_builtin_picker(m.get(), std::move(r));
    // The second row (b.cue), then "Use selected file".
    ASSERT_EQ(run(m.get(), "wait:3;click:262,386;wait:2;click:300,708;wait:2"), 2);
    EXPECT_FALSE(g_builtin_picker.open);
    EXPECT_EQ(std::string(m->image_path), folder.file("b.cue"));
}

TEST_F(LauncherViews, BrowserCancelLeavesTheGame) {
    auto m = model();
    int calls = 0;
    PickRequest r;
    r.start_path = dir_.path().string();
    r.on_pick = [&calls](const char* path) { calls += path == nullptr ? 1 : 100; };
    open_builtin_picker(m.get(), std::move(r));
    ASSERT_EQ(run(m.get(), "wait:3;click:464,708;wait:3"), 2);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(g_builtin_picker.open);
    EXPECT_EQ(std::string(m->image_path), disc_);
}

TEST_F(LauncherViews, PlayCommitsTheModsAndHandsOver) {
    game_.mod_provider = &provider_;
    auto m = model();
    EXPECT_EQ(run(m.get(), "wait:2;click:970,818;wait:5"), 1);
    EXPECT_EQ(g_commits, 1);
    EXPECT_EQ(m->exit_request, 1);
}

TEST_F(LauncherViews, AFailedCommitShowsItsReasonOnTheModsView) {
    // A provider that lists packages (none installed): the Mods view shows its status line.
    provider_.package_count = [](void*) { return 0; };
    provider_.package_get = [](void*, int, ZorvLauncherCModPackage*) { return 0; };
    game_.mod_provider = &provider_;
    g_commit_result = 0;
    auto m = model();
    const std::string shot = dir_.file("failed.png");
    EXPECT_EQ(run(m.get(), "wait:2;click:970,818;wait:5;shot:" + shot), 2);
    EXPECT_EQ(g_commits, 1);
    EXPECT_EQ(m->view, 4);
    EXPECT_STREQ(m->mod_status, "selected mod needs a newer disc");
    EXPECT_EQ(m->launch_state, 0);
    EXPECT_GE(count_colour(load_shot(shot), 24, 120, 600, 150, theme_.warn), 30);
}

TEST_F(LauncherViews, ClosingDuringACommitWaitsForItThenEndsWithoutPlay) {
    // A provider that prepares in the background with progress: the selected game is prepared at
    // once, the window shows "Preparing game", and the script's end closes the window; the loop
    // cancels the job and ends when it has stopped, without starting the game.
    const int32_t words[2] = {0, 1};
    std::memcpy(reinterpret_cast<unsigned char*>(&provider_) + 30 * sizeof(void*), words, sizeof words);
    put(provider_, 31, reinterpret_cast<const void*>(+[](void*, const char*) { return 0; }));
    put(provider_, 32, reinterpret_cast<const void*>(+[](void*) -> uint64_t { return 1; }));
    put(provider_, 34, reinterpret_cast<const void*>(&test_progress_commit));
    game_.mod_provider = &provider_;
    auto m = model();
    g_block = true;
    const std::string shot = dir_.file("preparing.png");
    EXPECT_EQ(run(m.get(), "wait:4;shot:" + shot), 2);
    EXPECT_EQ(g_commits, 1);
    EXPECT_EQ(m->exit_request, 2);
    EXPECT_EQ(launch_commit_state(), nullptr);
    // "Preparing your game..." in the centred window.
    EXPECT_GE(count_colour(load_shot(shot), 364, 384, 580, 400, theme_.text), 30);
}

TEST_F(LauncherViews, ClosingTheInGameLauncherAlwaysResumes) {
    ScopedEnv smoke("ZUZ_SMOKE_FRAMES", "3");
    game_.mod_provider = &provider_;
    game_.game_running = 1;
    auto resumed = model();
    EXPECT_EQ(run(resumed.get(), ""), 1);
    EXPECT_EQ(g_commits, 1);
    g_commit_result = 0;
    auto failed = model();
    EXPECT_EQ(run(failed.get(), ""), 1) << "a failed commit resumes the game too";
    EXPECT_EQ(g_commits, 2);
    EXPECT_STREQ(failed->mod_status, "selected mod needs a newer disc");
}

// A pad plugged in while the selection is being prepared is not polled until the preparation ends.
int g_pad_index = -1;
int commit_plugging_a_pad(void* context, const char* path, LauncherModReportFn report, void* report_context) {
    g_pad_index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                            SDL_CONTROLLER_BUTTON_MAX, 0);
    return test_progress_commit(context, path, report, report_context);
}

TEST_F(LauncherViews, NoPadIsPolledWhileACommitRuns) {
    const int32_t words[2] = {0, 1};
    std::memcpy(reinterpret_cast<unsigned char*>(&provider_) + 30 * sizeof(void*), words, sizeof words);
    put(provider_, 31, reinterpret_cast<const void*>(+[](void*, const char*) { return 0; }));
    put(provider_, 32, reinterpret_cast<const void*>(+[](void*) -> uint64_t { return 1; }));
    put(provider_, 34, reinterpret_cast<const void*>(&commit_plugging_a_pad));
    game_.mod_provider = &provider_;
    auto m = model();
    g_block = true;
    g_pad_index = -1;
    testing::internal::CaptureStderr();
    const int result = run(m.get(), "wait:8");
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_GE(g_pad_index, 0) << SDL_GetError();
    SDL_JoystickDetachVirtual(g_pad_index);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(g_commits, 1);
    EXPECT_EQ(err.find("gamepad opened"), std::string::npos) << err;
}

TEST_F(LauncherViews, ControllerViewShowsTheCardsAndBindsAnAssistKey) {
    // Player 1's source card above the host shortcut card; a click on the keyboard button of
    // "Save states" and a key store that key in config.ini at once. The binding card, which would
    // stand between them, is hidden.
    game_.hide_bindings_card = 1;
    auto m = model();
    launcher_binds_load(m.get(), settings_path_.c_str(), dir_.file("keybinds.ini").c_str());
    const std::string shot = dir_.file("controller.png");
    ASSERT_EQ(run(m.get(), "view:controller;wait:3;shot:" + shot + ";click:803,726;wait:2;key:J;wait:2"), 2);
    const Shot img = load_shot(shot);
    ASSERT_EQ(img.w, 1100);
    EXPECT_GE(count_colour(img, 48, 198, 260, 214, theme_.highlight), 20) << "CONTROLLER - PLAYER 1";
    EXPECT_GE(count_colour(img, 48, 418, 190, 434, theme_.highlight), 20) << "HOST SHORTCUTS";
    EXPECT_FALSE(m->capture_active);
    EXPECT_EQ(m->settings.assist_keys[1], SDL_SCANCODE_J);
    EXPECT_NE(testsupport::read_text(settings_path_).find("SaveStateMenu = J\n"), std::string::npos)
        << testsupport::read_text(settings_path_);
}

TEST_F(LauncherViews, ControllerCardsGoIntoTwoColumnsOffTheWindowedSetting) {
    auto m = model();
    m->settings.fullscreen = 1;
    const std::string shot = dir_.file("two.png");
    ASSERT_EQ(run(m.get(), "view:controller;wait:3;shot:" + shot), 2);
    const Shot img = load_shot(shot);
    ASSERT_EQ(img.w, 1100);
    EXPECT_GE(count_colour(img, 48, 198, 260, 214, theme_.highlight), 20) << "source card on the left";
    EXPECT_GE(count_colour(img, 582, 198, 718, 214, theme_.highlight), 20) << "HOST SHORTCUTS on the right";
}

TEST_F(LauncherViews, MotionCardShowsItsMeterOnlyForGamesWithMotionControls) {
    // Without a gyro pad the meter's needle is drawn in the warning colour; player 2 has no card.
    // Keys without twins, so the binding card below draws nothing in that colour.
    const std::string keybinds = dir_.file("keybinds.ini");
    ASSERT_TRUE(testsupport::write_text(keybinds, "[player1]\nls_up = None\nls_down = None\nls_left = None\n"
                                                  "ls_right = None\n[player2]\nls_up = None\nls_down = None\n"
                                                  "ls_left = None\nls_right = None\n"));
    const auto warn_pixels = [this, &keybinds](bool gyro, const char* script, const std::string& name) {
        game_.gyro_offered = gyro ? 1 : 0;
        game_.player_count = 2;
        auto m = model();
        launcher_binds_load(m.get(), nullptr, keybinds.c_str());
        const std::string shot = dir_.file(name);
        EXPECT_EQ(run(m.get(), std::string(script) + shot), 2) << name;
        return count_colour(load_shot(shot), 0, 0, 1100, 880, theme_.warn);
    };
    const int without = warn_pixels(false, "view:controller;wait:3;shot:", "plain.png");
    EXPECT_GE(warn_pixels(true, "view:controller;wait:3;shot:", "motion.png") - without, 30);
    const int player2 = warn_pixels(true, "tab:1;view:controller;wait:3;shot:", "player2.png");
    EXPECT_LT(player2 - without, 30) << "the motion card is player 1's";
}

TEST_F(LauncherViews, HotkeyChipsStartTheCaptureOfTheirSlot) {
    // Fullscreen's third chord goes on to a second line, so the rows under it sit lower.
    struct Case {
        int x;
        int y;
        int hotkey;
        int slot;
    } cases[] = {
        {122, 474, 15, 0},  // Save states menu: F7
        {502, 474, 16, 1},  // In-game menu: F10
        {84, 346, 0, 2},    // Fullscreen: Ctrl+F, on its second line
    };
    for (const Case& c : cases) {
        auto m = model();
        ASSERT_EQ(run(m.get(), "view:settings;wait:2;click:250,138;wait:2;click:" + std::to_string(c.x) + "," +
                                   std::to_string(c.y) + ";wait:2"),
                  2)
            << c.hotkey;
        EXPECT_TRUE(m->hotkey_capture) << c.hotkey;
        EXPECT_EQ(m->hotkey_index, c.hotkey);
        EXPECT_EQ(launcher_hotkey_capture_slot(), c.slot) << c.hotkey;
        launcher_hotkey_set_capture_slot(0);
    }
}

}  // namespace

}  // namespace launcher_views_window_test
