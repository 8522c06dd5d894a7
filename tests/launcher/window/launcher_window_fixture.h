// The launcher window tests' common ground: a display for each suite (Xvfb when there is none), SDL
// video up for each test, one frame loop per run over a fresh 1,100 x 880 window driven by an
// automation script, and the screenshot reading that checks what was drawn.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/window/launcher_theme.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "support/x_server.h"

struct LauncherModel;

namespace launcher_window_test {

// A screenshot as 8-bit RGB rows; w is 0 when the file could not be read.
struct Shot {
    int w = 0;
    int h = 0;
    std::vector<unsigned char> rgb;
    // The pixel at (x, y), or null outside the picture.
    const unsigned char* at(int x, int y) const;
};

Shot load_shot(const std::string& png);
// Each channel within `tolerance` of the colour's 8-bit value.
bool near(const unsigned char* pixel, const ZuzColor& colour, int tolerance);
// Pixels of about the colour in [x0, x1) x [y0, y1), clipped to the picture.
int count_colour(const Shot& shot, int x0, int y0, int x1, int y1, const ZuzColor& colour, int tolerance);

class LauncherWindowTest : public ::testing::Test {
protected:
    explicit LauncherWindowTest(const char* scratch) : dir_(scratch) {}
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // A derived SetUp calls this first and returns when it failed. The binding files (keybinds.ini,
    // input.ini, config.ini) point into the test's folder until TearDown.
    void SetUp() override;
    void TearDown() override;
    // Runs the frame loop over a fresh window with the theme of `platform_id` (null: the default
    // palette), kept in theme_; gives the loop's result, -1 when no window opened.
    int run(LauncherModel* model, const std::string& script, const char* platform_id);

    testsupport::ScratchDir dir_;
    testsupport::ScopedEnv video_{"SDL_VIDEODRIVER", "x11"};
    testsupport::ScopedEnv hidden_{"ZUZ_TEST_HIDDEN", "1"};
    testsupport::ScopedEnv script_{"ZUZ_SCRIPT", nullptr};
    testsupport::ScopedEnv bounds_{"ZUZ_FORCE_USABLE_BOUNDS", "1280x1024"};
    // Keyboard profiles are read and written inside the test's folder, never the home folder.
    testsupport::ScopedEnv kb_profiles_{"PSXZORV_KEYBOARD_PROFILES_DIR", dir_.file("keyboard-profiles").c_str()};
    LauncherTheme theme_{};

private:
    static testsupport::SuiteDisplay* display_;
};

}  // namespace launcher_window_test
