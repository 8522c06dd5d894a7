// The launcher window under Xvfb, driven by automation scripts: the dashboard draws, PLAY hands
// over, header buttons move between views, a prompt is answered, and screenshots are written.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_window.h"
#include "launcher/ui_shell.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "support/x_server.h"

namespace {

using testsupport::ScopedEnv;
using testsupport::ScratchDir;

struct Rgb {
    int r, g, b;
};

Rgb pixel_at(const std::string& png, int x, int y) {
    int w = 0;
    int h = 0;
    int n = 0;
    unsigned char* data = stbi_load(png.c_str(), &w, &h, &n, 3);
    if (data == nullptr || x >= w || y >= h) {
        stbi_image_free(data);
        return {-1, -1, -1};
    }
    const unsigned char* p = data + (static_cast<size_t>(y) * w + x) * 3;
    const Rgb rgb{p[0], p[1], p[2]};
    stbi_image_free(data);
    return rgb;
}

bool near(const Rgb& a, const ZuzColor& c) {
    const int r = static_cast<int>(c.r * 255.0f + 0.5f);
    const int g = static_cast<int>(c.g * 255.0f + 0.5f);
    const int b = static_cast<int>(c.b * 255.0f + 0.5f);
    return std::abs(a.r - r) <= 24 && std::abs(a.g - g) <= 24 && std::abs(a.b - b) <= 24;
}

class LauncherWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ = new testsupport::SuiteDisplay(); }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }
    void SetUp() override {
        disc_ = dir_.file("game.sfc");
        ASSERT_TRUE(testsupport::write_text(disc_, std::string(4096, 'x')));
        game_.title = "Window Test";
        game_.system_name = "SUPER NINTENDO";
        game_.media_noun = "ROM";
        settings_path_ = dir_.file("config.ini");
        game_.settings_path = settings_path_.c_str();
    }
    // Runs the frame loop over a fresh window with the model; gives the loop result.
    int run(LauncherModel* model, const std::string& script) {
        script_.set(script.c_str());
        LauncherPlatform platform{};
        launcher_platform_set_quit_sdl(1);
        if (launcher_platform_open(&platform, "Launcher test", 1100, 880) == 0) return -1;
        const LauncherTheme theme = launcher_theme_by_name(nullptr);
        theme_ = theme;
        const int result = launcher_backend_run(&platform, model, &theme);
        launcher_platform_close(&platform);
        return result;
    }
    std::unique_ptr<LauncherModel> model() {
        auto m = std::make_unique<LauncherModel>();
        launcher_model_init(m.get(), nullptr, &game_, disc_.c_str());
        return m;
    }

    static testsupport::SuiteDisplay* display_;
    ScratchDir dir_{"launcher_window"};
    ScopedEnv video_{"SDL_VIDEODRIVER", "x11"};
    ScopedEnv hidden_{"ZUZ_TEST_HIDDEN", "1"};
    ScopedEnv script_{"ZUZ_SCRIPT", nullptr};
    ScopedEnv bounds_{"ZUZ_FORCE_USABLE_BOUNDS", "1280x1024"};
    std::string disc_;
    std::string settings_path_;
    ZorvLauncherCGameInfo game_{};
    LauncherTheme theme_{};
};

testsupport::SuiteDisplay* LauncherWindow::display_ = nullptr;

TEST_F(LauncherWindow, DashboardDrawsAndTheScriptClosesIt) {
    auto m = model();
    const std::string shot = dir_.file("dash.png");
    ASSERT_EQ(run(m.get(), "wait:2;shot:" + shot), 2);
    EXPECT_EQ(m->exit_request, 2);
    const Rgb play = pixel_at(shot, 930, 805);  // inside PLAY, off its label and the scanlines
    EXPECT_TRUE(near(play, theme_.accent)) << play.r << "," << play.g << "," << play.b;
    const Rgb header = pixel_at(shot, 700, 400);  // empty dashboard: no accent there
    EXPECT_FALSE(near(header, theme_.accent));
}

TEST_F(LauncherWindow, ClicksDriveViewsPromptsAndPlay) {
    struct Case {
        const char* name;
        const char* script;
        int result;
        int view;
        int skip;
    };
    const Case cases[] = {
        {"PLAY hands over", "wait:2;click:970,818;wait:5", 1, 0, 0},
        {"Settings opens its view", "wait:2;click:1020,47;wait:2", 2, 1, 0},
        {"Back returns to the dashboard", "view:settings;wait:2;click:1020,47;wait:2", 2, 0, 0},
        {"skip prompt accepted", "wait:2;click:40,818;wait:3;click:617,510;wait:3", 2, 0, 1},
        {"skip prompt cancelled", "wait:2;click:40,818;wait:3;click:471,510;wait:3", 2, 0, 0},
    };
    for (const Case& c : cases) {
        auto m = model();
        EXPECT_EQ(run(m.get(), c.script), c.result) << c.name;
        EXPECT_EQ(m->view, c.view) << c.name;
        EXPECT_EQ(m->settings.skip_launcher, c.skip) << c.name;
        EXPECT_FALSE(m->skip_prompt) << c.name;
    }
}

TEST_F(LauncherWindow, EntryHandsThePlayedImageBack) {
    script_.set("wait:2;click:970,818;wait:5");
    ZorvLauncherCSettings settings{};
    char chosen[512] = {};
    EXPECT_EQ(zorv_launcher_run_window("Entry test", &settings, &game_, nullptr, disc_.c_str(), chosen, sizeof chosen),
              ZORV_LAUNCHER_PLAY);
    EXPECT_EQ(std::string(chosen), disc_);
    // The window's size is remembered beside the settings file.
    EXPECT_NE(testsupport::read_text(dir_.file("launcher-window.ini")).find("logical_width=1100"), std::string::npos);
}

TEST_F(LauncherWindow, PickerSelfTestRunsInsteadOfTheWindow) {
    ScratchDir empty{"no_zenity_path"};
    ScopedEnv path("PATH", empty.path().c_str());
    ScopedEnv selftest("ZORV_UI_PICKER_SELFTEST", "1");
    script_.set("quit");
    char chosen[64] = "untouched";
    testing::internal::CaptureStdout();
    EXPECT_EQ(zorv_launcher_run_window(nullptr, nullptr, &game_, nullptr, disc_.c_str(), chosen, sizeof chosen),
              ZORV_LAUNCHER_GO_ON);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("builtin_fallback=yes"), std::string::npos);
    EXPECT_STREQ(chosen, "untouched");
}

}  // namespace
