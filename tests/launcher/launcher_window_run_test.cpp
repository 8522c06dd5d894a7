// The launcher window under Xvfb, driven by automation scripts: the dashboard draws, PLAY hands
// over, header buttons move between views, a prompt is answered, and screenshots are written.
#include <gtest/gtest.h>

#include <stb_image.h>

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
        game_.settings_path = settings_path_.c_str();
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
    const Rgb play = pixel_at(shot, PLAY_X, PLAY_Y);
    EXPECT_TRUE(near(play, theme_.accent)) << play.r << "," << play.g << "," << play.b;
}

}  // namespace
