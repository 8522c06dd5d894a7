// Tests of the game window under a suite's own X server: SDL's video on X11 with silent audio, and a
// data folder of the test's own, with the window, the presentation and the renderer put back after.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/folders.h"
#include "config/settings/player_settings_apply.h"
#include "devices/input/pads/player_devices.h"
#include "frontend/audio/audio_pump.h"
#include "frontend/audio/host_audio_setup.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/frame_loop/presenting/screenshot.h"
#include "frontend/game_run/game_window.h"
#include "gpu/backend.h"
#include "support/sdl_video.h"
#include "support/x_server.h"

namespace testsupport {

class GameWindowTest : public ::testing::Test {
protected:
    // `folder` names the test's data folders: "<folder>_<process>_<test>".
    explicit GameWindowTest(const char* folder) : folder_(folder) {}
    static void SetUpTestSuite() { display_ = new SuiteDisplay; }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }
    // SDL's video up on the suite's display, the data folder fresh, the player settings and
    // devices and the host audio at their start.
    void open_display() {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        const int rc = sdl_video_init_with_retry();
        ASSERT_EQ(rc, 0) << "no X display: " << SDL_GetError();
        dir_ = std::filesystem::path(PSXZORV_TEST_TMP) /
               (folder_ + "_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        saved_data_dir_ = psx_data_dir();
        psx_set_data_dir(dir_);
        player_settings_run_values_reset();
        input_players_reset();
        host_audio_reset_for_test();
    }
    // The audio and the window closed, and what open_display and the window changed put back.
    void close_display() {
        host_audio_shutdown();
        host_audio_reset_for_test();
        close_game_window();
        frame_set_screenshot_folder(nullptr);
        input_players_reset();
        presentation_state_reset();
        gr_set_backend(GR_BACKEND_SOFTWARE);
        gr_set_scale(1);
        psx_set_data_dir(saved_data_dir_);
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
        std::filesystem::remove_all(dir_);
    }

    inline static SuiteDisplay* display_ = nullptr;
    std::string folder_;
    std::filesystem::path dir_;
    std::filesystem::path saved_data_dir_;
};

}  // namespace testsupport
