// Launcher shell rules without a window: the screen fits, the logical size, asset paths, the panel
// registry, the dashboard and header layout, and PLAY's reasons.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_platform.h"
#include "launcher/window/ui_assets.h"
#include "launcher/window/dashboard/ui_dashboard.h"
#include "launcher/window/ui_screen.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace launcher_shell_test {

namespace {

TEST(LauncherFit, FirstFitIntoTheUsableArea) {
    struct Case {
        int area_w, area_h, w, h, out_w, out_h;
    };
    const Case cases[] = {
        {1000, 700, 1100, 880, 820, 636},   // scaled to 795 x 636, width raised to 820
        {800, 600, 1100, 880, 670, 536},    // no minimum applies
        {1280, 800, 1100, 880, 920, 736},
        {1920, 1080, 1100, 880, 1100, 880},  // fits: unchanged
        {64, 64, 1100, 880, 1100, 880},      // area too small to fit into
        {2000, 700, 1800, 880, 1300, 636},   // height bound: 636 x 1800 / 880
    };
    for (const Case& c : cases) {
        int w = c.w;
        int h = c.h;
        launcher_platform_first_fit(c.area_w, c.area_h, &w, &h);
        EXPECT_EQ(w, c.out_w) << c.area_w << "x" << c.area_h;
        EXPECT_EQ(h, c.out_h) << c.area_w << "x" << c.area_h;
    }
}

TEST(LauncherFit, LogicalSizeFollowsAForcedScaleOnlyWithoutDensePixels) {
    struct Case {
        int w, h, pw, ph;
        float scale;
        int lw, lh;
        float window_scale;
    };
    const Case cases[] = {
        {1100, 880, 1100, 880, 2.0f, 550, 440, 2.0f},
        {1100, 880, 1100, 880, 1.0f, 1100, 880, 1.0f},
        {1100, 880, 2200, 1760, 2.0f, 1100, 880, 1.0f},  // the system's own dense pixels
        {1001, 801, 1001, 801, 3.0f, 333, 267, 1001.0f / 333.0f},
    };
    for (const Case& c : cases) {
        int lw = 0;
        int lh = 0;
        float ws = 0.0f;
        launcher_platform_logical_size(c.w, c.h, c.pw, c.ph, c.scale, &lw, &lh, &ws);
        EXPECT_EQ(lw, c.lw);
        EXPECT_EQ(lh, c.lh);
        EXPECT_FLOAT_EQ(ws, c.window_scale);
    }
}

TEST(LauncherAssets, PathsBesideTheProgram) {
    struct Case {
        const char* base;
        const char* relative;
        const char* path;
    };
    const Case cases[] = {
        {"C:\\app\\", "img\\a.tga", "C:/app/img/a.tga"},
        {"/opt/game", "assets/img/x.tga", "/opt/game/assets/img/x.tga"},
        {"/opt/game/", "/abs/x.png", "/abs/x.png"},
        {"/opt/game/", "D:\\x", "D:/x"},
        {"/opt/game/", "", "/opt/game/"},
        {"", "img/a.tga", "img/a.tga"},
    };
    for (const Case& c : cases) EXPECT_EQ(asset_in(c.base, c.relative), c.path) << c.relative;
}

// Pictures and fonts beside the program keep the rule of files found by name: one that others can
// write, or another user's, is passed over with one line; without the program's folder nothing is
// looked for (never in the working folder).
TEST(LauncherAssets, AnAssetThePlayerCannotTrustIsPassedOver) {
    testsupport::ScratchDir dir{"launcher-assets"};
    const std::filesystem::path fonts = dir.path() / "assets" / "fonts";
    std::filesystem::create_directories(fonts);
    for (const auto& folder : {dir.path(), dir.path() / "assets", fonts}) chmod(folder.c_str(), 0755);
    const std::string font = (fonts / "LatoLatin-Regular.ttf").string();
    ASSERT_TRUE(testsupport::write_text(font, "font"));
    chmod(font.c_str(), 0644);
    const std::string base = dir.path().string() + "/";
    EXPECT_EQ(trusted_asset_in(base.c_str(), "assets/fonts/LatoLatin-Regular.ttf"), font);
    EXPECT_EQ(trusted_asset_in(base.c_str(), "assets/fonts/missing.ttf"), (fonts / "missing.ttf").string());
    EXPECT_EQ(trusted_asset_in(nullptr, "assets/fonts/LatoLatin-Regular.ttf"), "");
    EXPECT_EQ(trusted_asset_in("", "assets/fonts/LatoLatin-Regular.ttf"), "");
    chmod(font.c_str(), 0666);
    testing::internal::CaptureStderr();
    EXPECT_EQ(trusted_asset_in(base.c_str(), "assets/fonts/LatoLatin-Regular.ttf"), "");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("psxzorv: passing over " + font), std::string::npos) << said;
    chmod(font.c_str(), 0644);
    chmod(fonts.c_str(), 0777);
    testing::internal::CaptureStderr();
    EXPECT_EQ(trusted_asset_in(base.c_str(), "assets/fonts/LatoLatin-Regular.ttf"), "") << "a folder others can write";
    testing::internal::GetCapturedStderr();
    chmod(fonts.c_str(), 0755);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(font.c_str(), 4242, 4242), 0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(trusted_asset_in(base.c_str(), "assets/fonts/LatoLatin-Regular.ttf"), "") << "another user's font";
        testing::internal::GetCapturedStderr();
    }
}

TEST(LauncherPanels, RegistryOrderAndLookup) {
    const char* ids[] = {"game",   "controller", "identity", "save",    "tpak",   "video",
                         "audio",  "input",      "system",   "solar",   "hotkeys", "controller_config"};
    const int pages[] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2};
    const LauncherPanel* all = launcher_panels_all();
    for (int i = 0; i < 12; ++i) {
        ASSERT_NE(all[i].id, nullptr);
        EXPECT_STREQ(all[i].id, ids[i]);
        EXPECT_EQ(all[i].page, pages[i]);
        EXPECT_EQ(launcher_panel_find(ids[i]), &all[i]);
    }
    EXPECT_EQ(all[12].id, nullptr);
    EXPECT_EQ(launcher_panel_find("Game"), nullptr);
    EXPECT_EQ(launcher_panel_find(nullptr), nullptr);
    EXPECT_EQ(launcher_panel_available(nullptr, nullptr), 0);
    EXPECT_EQ(launcher_panel_available(launcher_panel_find("game"), nullptr), 1);
}

TEST(LauncherPanels, SaveAndIdentityFollowTheGame) {
    ZorvLauncherCGameInfo game{};
    game.title = "T";
    game.system_name = "PlayStation";
    game.identity_offered = 0;
    auto model = std::make_unique<LauncherModel>();
    launcher_model_init(model.get(), nullptr, &game, nullptr);
    EXPECT_EQ(launcher_panel_available(launcher_panel_find("save"), model.get()), 1);
    EXPECT_EQ(launcher_panel_available(launcher_panel_find("identity"), model.get()), 0);
    game.identity_offered = 1;
    EXPECT_EQ(launcher_panel_available(launcher_panel_find("identity"), model.get()), 1);
}

TEST(LauncherDashboard, LayoutByWidth) {
    struct Case {
        float width;
        bool save;
        bool tabbed;
        DashboardLayout layout;
    };
    const Case cases[] = {
        {819.0f, true, true, kDashboardStacked},  {820.0f, true, true, kDashboardTabbed},
        {820.0f, true, false, kDashboardColumns}, {820.0f, false, true, kDashboardNoSave},
        {819.9f, false, false, kDashboardStacked},
    };
    for (const Case& c : cases) EXPECT_EQ(dashboard_layout(c.width, c.save, c.tabbed), c.layout) << c.width;
}

TEST(LauncherScreen, HeaderBodyAndBack) {
    EXPECT_FLOAT_EQ(launcher_body_height(171.0f), 80.0f);
    EXPECT_FLOAT_EQ(launcher_body_height(500.0f), 408.0f);
    EXPECT_EQ(launcher_header_button_count(false, false, false), 1);
    EXPECT_EQ(launcher_header_button_count(true, true, true), 4);
    EXPECT_FLOAT_EQ(launcher_header_first_x(1000.0f, 1, 110.0f), 890.0f);
    EXPECT_FLOAT_EQ(launcher_header_first_x(1000.0f, 3, 110.0f), 1000.0f - (330.0f + 12.0f));
    EXPECT_FLOAT_EQ(launcher_header_first_x(1000.0f, 2, 130.0f), 1000.0f - (260.0f + 6.0f));
    const int back[][2] = {{1, 0}, {2, 0}, {3, 8}, {4, 0}, {5, 0}, {6, 0}, {8, 0}, {9, 8}};
    for (const auto& b : back) EXPECT_EQ(launcher_back_target(b[0]), b[1]) << b[0];
}

TEST(LauncherDashboard, DisabledPlayNamesTheFirstMissingStep) {
    ZorvLauncherCGameInfo game{};
    game.title = "T";
    game.system_name = "PlayStation";
    game.media_noun = "Disc";
    auto model = std::make_unique<LauncherModel>();
    launcher_model_init(model.get(), nullptr, &game, nullptr);
    char buffer[128];
    EXPECT_STREQ(play_disabled_reason(model.get(), buffer, sizeof buffer), "Select a valid Disc first");
    std::strcpy(model->image_path, "/games/disc.cue");
    std::strcpy(model->image_size_text, "700 MB");
    model->disc.verdict = 3;
    EXPECT_STREQ(play_disabled_reason(model.get(), buffer, sizeof buffer), "Select a verified Disc first");
    model->disc.verdict = 1;
    model->job_busy = true;
    EXPECT_STREQ(play_disabled_reason(model.get(), buffer, sizeof buffer), "Wait for the current setup job to finish");
    game.media_noun = nullptr;
    model->image_path[0] = '\0';
    EXPECT_STREQ(play_disabled_reason(model.get(), buffer, sizeof buffer), "Select a valid ROM first");
}

}  // namespace

}  // namespace launcher_shell_test
