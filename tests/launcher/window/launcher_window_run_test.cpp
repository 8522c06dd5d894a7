// The launcher window under Xvfb, driven by automation scripts: the dashboard draws, PLAY hands
// over, header buttons move between views, a prompt is answered, and screenshots are written.
#include <gtest/gtest.h>

#include <SDL.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <memory>
#include <vector>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_platform.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/window/launcher_window.h"
#include "launcher/window/ui_shell.h"
#include "launcher_window_fixture.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace launcher_window_run_test {

namespace {

using launcher_window_test::LauncherWindowTest;
using launcher_window_test::Shot;
using launcher_window_test::load_shot;
using launcher_window_test::near;
using testsupport::ScopedEnv;
using testsupport::ScratchDir;

class LauncherWindow : public LauncherWindowTest {
protected:
    LauncherWindow() : LauncherWindowTest("launcher_window") {}
    void SetUp() override {
        LauncherWindowTest::SetUp();
        if (HasFatalFailure()) return;
        disc_ = dir_.file("game.sfc");
        ASSERT_TRUE(testsupport::write_text(disc_, std::string(4096, 'x')));
        game_.title = "Window Test";
        game_.system_name = "SUPER NINTENDO";
        game_.media_noun = "ROM";
        settings_path_ = dir_.file("config.ini");
        game_.settings_path = settings_path_.c_str();
    }
    // The default palette: the game is no PlayStation one.
    int run(LauncherModel* model, const std::string& script) { return LauncherWindowTest::run(model, script, nullptr); }
    std::unique_ptr<LauncherModel> model() {
        auto m = std::make_unique<LauncherModel>();
        launcher_model_init(m.get(), nullptr, &game_, disc_.c_str());
        return m;
    }

    std::string disc_;
    std::string settings_path_;
    ZorvLauncherCGameInfo game_{};
};

TEST_F(LauncherWindow, DashboardDrawsAndTheScriptClosesIt) {
    auto m = model();
    const std::string shot = dir_.file("dash.png");
    ASSERT_EQ(run(m.get(), "wait:2;shot:" + shot), 2);
    EXPECT_EQ(m->exit_request, 2);
    const Shot picture = load_shot(shot);
    const unsigned char* play = picture.at(930, 805);  // inside PLAY, off its label and the scanlines
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE(near(play, theme_.accent, 24)) << int(play[0]) << "," << int(play[1]) << "," << int(play[2]);
    EXPECT_FALSE(near(picture.at(700, 400), theme_.accent, 24));  // empty dashboard: no accent there
}

TEST_F(LauncherWindow, AGameWithoutATitleIsHeadedUnknownGame) {
    // The header of a game without a title must match, pixel for pixel, the header of one titled
    // "Unknown Game".
    const auto header = [&](const char* title, const char* name) {
        game_.title = title;
        auto m = model();
        const std::string shot = dir_.file(name);
        EXPECT_EQ(run(m.get(), "wait:2;shot:" + shot), 2);
        const Shot s = load_shot(shot);
        std::vector<unsigned char> rows;
        for (int y = 0; y < 70; ++y) {
            for (int x = 0; x < 500; ++x) {
                const unsigned char* p = s.at(x, y);
                if (p != nullptr) rows.insert(rows.end(), p, p + 3);
            }
        }
        return rows;
    };
    const std::vector<unsigned char> named = header("Unknown Game", "named.png");
    ASSERT_EQ(named.size(), 500u * 70u * 3u);
    EXPECT_TRUE(header(nullptr, "untitled.png") == named);
    EXPECT_FALSE(header("Other", "other.png") == named);  // the title is drawn in that band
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

TEST_F(LauncherWindow, TexturesLoadOrGiveNoPicture) {
    LauncherPlatform platform{};
    ASSERT_EQ(launcher_platform_open(&platform, "Textures", 400, 300), 1);
    const unsigned char rgba[16] = {255, 0, 255, 255, 250, 5, 250, 255, 10, 20, 30, 255, 255, 0, 255, 255};
    const std::string small = dir_.file("small.png");
    ASSERT_NE(stbi_write_png(small.c_str(), 2, 2, 4, rgba, 8), 0);
    int w = 0;
    int h = 0;
    unsigned char* pixels = launcher_image_load_rgba(small.c_str(), &w, &h);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(pixels[8], 10);
    launcher_image_free(pixels);
    EXPECT_EQ(launcher_image_load_rgba("", nullptr, nullptr), nullptr);

    LauncherTexture keyed = launcher_texture_load_colorkey(small.c_str(), -5);
    EXPECT_NE(keyed.id, 0u);
    EXPECT_EQ(keyed.width, 2);
    EXPECT_EQ(keyed.height, 2);
    launcher_texture_free(&keyed);
    EXPECT_EQ(keyed.id, 0u);
    EXPECT_EQ(keyed.width, 2);  // the size stays
    launcher_texture_free(&keyed);
    launcher_texture_free(nullptr);

    const LauncherTexture missing = launcher_texture_load(dir_.file("none.png").c_str());
    EXPECT_EQ(missing.id, 0u);
    EXPECT_EQ(missing.width, 0);
    EXPECT_EQ(launcher_texture_from_rgba(nullptr, 2, 2).id, 0u);
    EXPECT_EQ(launcher_texture_from_rgba(rgba, 0, 2).id, 0u);
    LauncherTexture uploaded = launcher_texture_from_rgba(rgba, 2, 2);
    EXPECT_NE(uploaded.id, 0u);
    launcher_texture_free(&uploaded);

    // One pixel row more than 4,096 x 4,096 is refused before decoding.
    const std::vector<unsigned char> big(static_cast<size_t>(4097) * 4096, 0);
    const std::string huge = dir_.file("huge.png");
    ASSERT_NE(stbi_write_png(huge.c_str(), 4097, 4096, 1, big.data(), 4097), 0);
    EXPECT_EQ(launcher_texture_load(huge.c_str()).id, 0u);
    launcher_platform_close(&platform);
}

}  // namespace

}  // namespace launcher_window_run_test
