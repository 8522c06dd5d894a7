// The launcher window tests' shared fixture and screenshot reading.
#include "launcher_window_fixture.h"

#include <SDL.h>
#include <stb_image.h>

#include <cstdlib>
#include <memory>

#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_platform.h"
#include "launcher/window/ui_shell.h"
#include "support/sdl_video.h"

namespace launcher_window_test {

testsupport::SuiteDisplay* LauncherWindowTest::display_ = nullptr;

const unsigned char* Shot::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return nullptr;
    return &rgb[(static_cast<size_t>(y) * w + x) * 3];
}

Shot load_shot(const std::string& png) {
    Shot shot;
    int n = 0;
    unsigned char* data = stbi_load(png.c_str(), &shot.w, &shot.h, &n, 3);
    if (data == nullptr) return Shot{};
    shot.rgb.assign(data, data + static_cast<size_t>(shot.w) * shot.h * 3);
    stbi_image_free(data);
    return shot;
}

bool near(const unsigned char* p, const ZuzColor& c, int tolerance) {
    return p != nullptr && std::abs(p[0] - static_cast<int>(c.r * 255.0f + 0.5f)) <= tolerance &&
           std::abs(p[1] - static_cast<int>(c.g * 255.0f + 0.5f)) <= tolerance &&
           std::abs(p[2] - static_cast<int>(c.b * 255.0f + 0.5f)) <= tolerance;
}

int count_colour(const Shot& shot, int x0, int y0, int x1, int y1, const ZuzColor& c, int tolerance) {
    int n = 0;
    for (int y = y0; y < y1 && y < shot.h; ++y) {
        for (int x = x0; x < x1 && x < shot.w; ++x) {
            if (near(shot.at(x, y), c, tolerance)) ++n;
        }
    }
    return n;
}

void LauncherWindowTest::SetUpTestSuite() { display_ = new testsupport::SuiteDisplay(); }

void LauncherWindowTest::TearDownTestSuite() {
    SDL_Quit();
    delete display_;
    display_ = nullptr;
}

void LauncherWindowTest::SetUp() {
    const auto blank = std::make_unique<LauncherModel>();
    launcher_binds_load(blank.get(), dir_.file("config.ini").c_str(), dir_.file("keybinds.ini").c_str());
    // SDL stays up between the windows of a suite: a loaded X server may refuse a quick reconnect.
    ASSERT_EQ(testsupport::sdl_video_init_with_retry(), 0) << "no X display: " << SDL_GetError();
}

void LauncherWindowTest::TearDown() {
    const auto blank = std::make_unique<LauncherModel>();
    launcher_binds_load(blank.get(), nullptr, nullptr);
}

int LauncherWindowTest::run(LauncherModel* model, const std::string& script, const char* platform_id) {
    script_.set(script.c_str());
    LauncherPlatform platform{};
    launcher_platform_set_quit_sdl(0);
    int result = -1;
    if (launcher_platform_open(&platform, "Launcher test", 1100, 880) != 0) {
        theme_ = launcher_theme_by_name(platform_id);
        result = launcher_backend_run(&platform, model, &theme_);
        launcher_platform_close(&platform);
    }
    launcher_platform_set_quit_sdl(1);
    return result;
}

}  // namespace launcher_window_test
