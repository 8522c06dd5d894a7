// The game window of a run under a real X server (Xvfb): the window for each renderer choice, its
// letterboxed picture size, the hidden window, audio on SDL's dummy driver, player 1's gamepad from
// an SDL virtual joystick, and the headless paths.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>
#include <string>

#include "config/folders.h"
#include "config/settings/player_settings_apply.h"
#include "devices/input/pads/player_devices.h"
#include "devices/virtual_pad.h"
#include "frontend/audio/audio_pump.h"
#include "frontend/audio/host_audio_setup.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "frontend/frame_loop/presenting/present_step.h"
#include "frontend/frame_loop/presenting/screenshot.h"
#include "frontend/frame_loop/presenting/window_fullscreen.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/game_run/game_window.h"
#include "frontend/game_run/renderer_choice.h"
#include "frontend/startup/config_steps/game_config_apply.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "gpu/backend.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/interpolation/gl_interpolation.h"
#include "gpu/png_writer.h"
#include "mods/runtime/host_enhancements.h"
#include "support/game_window_fixture.h"
#include "support/read_only_mount.h"
#include "support/sdl_video.h"
#include "support/x_server.h"

namespace game_window_test {

namespace fs = std::filesystem;

namespace {

class GameWindow : public testsupport::GameWindowTest {
protected:
    GameWindow() : GameWindowTest("game_window") {}
    void SetUp() override {
        // Mesa's software rasteriser draws on the calling thread: with its worker threads, closing
        // the display after an OpenGL window at times waits forever for a worker that is gone.
        setenv("LP_NUM_THREADS", "0", 1);
        open_display();
    }
    void TearDown() override {
        close_display();
        psx_mod_bezel_artwork_reset();
        frame_set_fullscreen_mode(1);
        frame_set_logical_width(0);
        frame_set_sw_present_scale(1);
        unsetenv("LP_NUM_THREADS");
    }
    // The renderer choice, then the window; the window step's status.
    int open() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int status = choose_renderer(state_);
        if (status < 0) status = open_game_window(state_, "");
        out_ = testing::internal::GetCapturedStdout();
        err_ = testing::internal::GetCapturedStderr();
        return status;
    }
    // Between the cases of a table: SDL stays up (X may refuse a quick reconnect), the window goes.
    static void next_case() {
        host_audio_shutdown();
        host_audio_reset_for_test();
        frame_window_destroy();
        input_players_reset();
    }
    void aspect(int w, int h) {
        state_.config.emplace();
        state_.config->runtime.aspect_ratio_w = w;
        state_.config->runtime.aspect_ratio_h = h;
    }
    static void logical_size(int* w, int* h) {
        SDL_RendererLogicalPresentation mode{};
        ASSERT_NE(frame_sdl_renderer(), nullptr);
        SDL_GetRenderLogicalPresentation(frame_sdl_renderer(), w, h, &mode);
        EXPECT_EQ(mode, SDL_LOGICAL_PRESENTATION_LETTERBOX);
    }
    // Presses the screenshot key, which asks for a shot of the next present and says so.
    static void press_screenshot_key() {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_PRINTSCREEN;
        e.key.keysym.scancode = SDL_SCANCODE_PRINTSCREEN;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        drain_host_events();
        EXPECT_EQ(std::string(host_osd_message_text()).rfind("Screenshot: screenshot_", 0), 0u) << host_osd_message_text();
    }

    StartupState state_;
    std::string out_;
    std::string err_;
};

struct WindowCase {
    const char* name;
    int renderer;
    int aspect_w, aspect_h;
    int logical_w, logical_h;
};

TEST_F(GameWindow, VulkanMakesItsDeviceOnTheWindow) {
    state_ = StartupState{};
    state_.renderer = 2;
    aspect(16, 9);
    ASSERT_EQ(open(), -1) << err_;
    ASSERT_NE(frame_window_get(), nullptr);
    EXPECT_NE(SDL_GetWindowFlags(frame_window_get()) & SDL_WINDOW_VULKAN, 0u);
    EXPECT_EQ(presentation_state().vulkan_ready, 1) << out_;
    EXPECT_EQ(gr_backend(), GR_BACKEND_VULKAN);
    EXPECT_NE(out_.find("psxzorv: vulkan: instance/device/swapchain/VRAM + raw mirror/pipelines ready\n"),
              std::string::npos)
        << out_;
}

TEST_F(GameWindow, EachRendererOpensAWindowPresentingInSoftware) {
    const WindowCase cases[] = {
        {"software 4:3", 0, 4, 3, 640, 480},
        {"software 16:9", 0, 16, 9, 853, 480},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        state_ = StartupState{};
        state_.renderer = c.renderer;
        aspect(c.aspect_w, c.aspect_h);
        ASSERT_EQ(open(), -1) << err_;
        ASSERT_NE(frame_window_get(), nullptr);
        int w = 0, h = 0;
        logical_size(&w, &h);
        EXPECT_EQ(w, c.logical_w);
        EXPECT_EQ(h, c.logical_h);
        EXPECT_NE(frame_sdl_texture(), nullptr);
        EXPECT_NE(frame_pixel_buffer(), nullptr);
        EXPECT_EQ(gr_backend(), GR_BACKEND_SOFTWARE);
        const PresentationState& p = presentation_state();
        EXPECT_EQ(p.opengl_ready, 0);
        EXPECT_EQ(p.vulkan_ready, 0);
        EXPECT_EQ(p.opengl_fallback, 0);
        EXPECT_EQ(p.renderer, c.renderer);
        const Uint32 flags = SDL_GetWindowFlags(frame_window_get());
        EXPECT_EQ(flags & SDL_WINDOW_HIDDEN, 0u);
        EXPECT_NE(flags & SDL_WINDOW_RESIZABLE, 0u);
        next_case();
    }
}

TEST_F(GameWindow, WindowSizeFollowsTheSettingsWidthAndAspect) {
    aspect(16, 9);
    state_.settings.has_window_width = true;
    state_.settings.window_width = 1024;
    ASSERT_EQ(open(), -1) << err_;
    int w = 0, h = 0;
    SDL_GetWindowSize(frame_window_get(), &w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 576);
}

TEST_F(GameWindow, TitleFromTheCommandLineElseGameTomlElseTheTitlesName) {
    struct Case {
        const char* from_game_toml;  // nullptr: no window_title key
        const char* option;          // --window-title, or nullptr
        const char* title;
    };
    const Case cases[] = {
        {nullptr, nullptr, "Quarrelmoor, The"},
        {"Custom Title", nullptr, "Custom Title"},
        {"Custom Title", "Run Title", "Run Title"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        game_run_values_reset();
        state_ = StartupState{};
        state_.config.emplace();
        if (c.from_game_toml) {
            state_.config->runtime.window_title_set = true;
            state_.config->runtime.window_title = c.from_game_toml;
        }
        testing::internal::CaptureStdout();
        apply_game_config(state_);
        testing::internal::GetCapturedStdout();
        if (c.option) state_.options.window_title = c.option;
        ASSERT_EQ(open(), -1) << err_;
        EXPECT_STREQ(SDL_GetWindowTitle(frame_window_get()), c.title);
        next_case();
    }
    game_run_values_reset();
}

// The window step sets the screenshots folder in the data folder; the screenshot key asks for a
// PNG of the next present there.
TEST_F(GameWindow, ScreenshotKeyWritesAPngIntoTheDataFoldersScreenshots) {
    state_.renderer = 0;  // the software present takes the shot below
    ASSERT_EQ(open(), -1) << err_;
    ASSERT_NO_FATAL_FAILURE(press_screenshot_key());
    const uint32_t before = present_shot_seq();
    // The present of a blank display, with the key's message on screen: the picture is saved
    // without the message.
    ASSERT_NE(host_osd_message_text()[0], '\0');
    frame_present_step(0);
    EXPECT_EQ(present_shot_ok(), 1);
    EXPECT_EQ(present_shot_seq(), before + 1);
    std::vector<fs::path> shots;
    for (const auto& entry : fs::directory_iterator(dir_ / "screenshots")) shots.push_back(entry.path());
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].extension(), ".png");
    // Once the present has run, the message names the file it wrote, folder and all (a folder too
    // deep for the on-screen line gives way at its start).
    drain_host_events();
    const std::string said = host_osd_message_text();
    const std::string whole = "Screenshot saved: " + shots[0].string();
    if (whole.size() <= std::string("Screenshot saved: ").size() + 200) {
        EXPECT_EQ(said, whole);
    } else {
        EXPECT_EQ(said.rfind("Screenshot saved: ...", 0), 0u) << said;
        EXPECT_EQ(whole.substr(whole.size() - 150), said.substr(said.size() - 150)) << said;
    }
    std::ifstream in(shots[0], std::ios::binary);
    char signature[8] = {};
    in.read(signature, sizeof signature);
    EXPECT_EQ(std::string(signature, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load(shots[0].c_str(), &w, &h, &channels, 3);
    ASSERT_NE(pixels, nullptr);
    size_t lit = 0;
    for (size_t i = 0; i < size_t(w) * size_t(h) * 3; ++i) lit += pixels[i] != 0 ? 1 : 0;
    stbi_image_free(pixels);
    EXPECT_EQ(lit, 0u) << "the on-screen message is not in the picture";
    host_osd_reset();
    close_game_window();
    testing::internal::CaptureStderr();
    EXPECT_EQ(present_shot_request("after.png"), 0) << "the closed window's folder is forgotten";
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no screenshots folder"), std::string::npos);
}

// A screenshot that cannot be written says so and why once its present has run: a data folder
// on a read-only mount, and a file where the screenshots folder would be.
TEST_F(GameWindow, ScreenshotKeySaysWhyAShotWasNotSaved) {
    struct Case {
        const char* name;
        bool read_only;
        const char* reason;
    };
    const Case cases[] = {
        {"read-only data folder", true, "Screenshot not saved: Read-only file system"},
        {"file in the way", false, "Screenshot not saved: Not a directory"},
    };
    state_.renderer = 0;  // the software present takes the shot below
    ASSERT_EQ(open(), -1) << err_;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ / "screenshots");
        if (!c.read_only) std::ofstream(dir_ / "screenshots") << "not a folder";
        std::optional<testsupport::ReadOnlyMount> read_only;
        if (c.read_only) {
            read_only.emplace(dir_.string());
            if (!read_only->mounted()) {
                std::printf("skipped: this process may not mount a folder read-only\n");
                continue;
            }
        }
        ASSERT_NO_FATAL_FAILURE(press_screenshot_key());
        testing::internal::CaptureStderr();
        frame_present_step(0);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(present_shot_ok(), 0);
        drain_host_events();
        EXPECT_STREQ(host_osd_message_text(), c.reason);
        host_osd_reset();
    }
    fs::remove_all(dir_ / "screenshots");
}

TEST_F(GameWindow, HiddenWindowIsHiddenAndWindowedWhateverTheSettings) {
    state_.options.hidden_window = true;
    state_.options.fullscreen_choice = 1;
    ASSERT_EQ(open(), -1) << err_;
    EXPECT_NE(SDL_GetWindowFlags(frame_window_get()) & SDL_WINDOW_HIDDEN, 0u);
    EXPECT_EQ(presentation_state().window_mode, 0);
}

// The configured exclusive mode is what the fullscreen hot key enters after the window went back to
// windowed; whatever the X server allows, the run's mode is the mode the window is in.
TEST_F(GameWindow, StartsInTheConfiguredFullscreenModeTheHotKeyReturnsTo) {
    state_.options.fullscreen_choice = 2;
    ASSERT_EQ(open(), -1) << err_;
    SDL_Window* window = frame_window_get();
    EXPECT_EQ(presentation_state().window_mode, psx_window_fullscreen_record()->mode) << out_;
    ASSERT_EQ(psx_window_fullscreen_set(window, nullptr, 0), 0) << SDL_GetError();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_F11;
    e.key.keysym.scancode = SDL_SCANCODE_F11;
    e.key.windowID = SDL_GetWindowID(window);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    host_osd_reset();
    drain_host_events();
    if (std::string(host_osd_message_text()) == "Fullscreen change failed") GTEST_SKIP() << "no exclusive mode here";
    EXPECT_STREQ(host_osd_message_text(), "Fullscreen");
    EXPECT_EQ(psx_window_fullscreen_record()->mode, 2);
    EXPECT_EQ(presentation_state().window_mode, 2);
}

TEST_F(GameWindow, AudioOpensOnTheDummyDriverWithTheRing) {
    ASSERT_EQ(open(), -1) << err_;
    EXPECT_NE(audio_stream_device, 0u);
    EXPECT_EQ(audio_ring_ready(), 1);
    EXPECT_GT(g_audio_host_rate, 0);
}

TEST_F(GameWindow, LegacyAudioOpensWithoutTheRing) {
    setenv("PSXZORV_AUDIO_LEGACY", "1", 1);
    const int status = open();
    unsetenv("PSXZORV_AUDIO_LEGACY");
    ASSERT_EQ(status, -1) << err_;
    EXPECT_NE(audio_stream_device, 0u);
    EXPECT_EQ(audio_ring_ready(), 0);
}

TEST_F(GameWindow, PlayerOneTakesAVirtualGamepadAndTheRunDeadZone) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMEPAD), 0) << SDL_GetError();
    {
        testsupport::VirtualPad pad("psxzorv test pad");
        ASSERT_TRUE(pad.ok());
        state_.settings.has_pad_deadzone[0] = true;
        state_.settings.pad_deadzone[0] = 5000;
        ASSERT_EQ(open(), -1) << err_;
        EXPECT_NE(input_players()[0].gamepad, nullptr);
        EXPECT_EQ(input_players()[0].deadzone, 5000);
        close_player();
    }
    SDL_QuitSubSystem(SDL_INIT_GAMEPAD);
}

TEST_F(GameWindow, RunDeadZoneFallsBackToTheGlobalOneThenTheDefault) {
    struct Case {
        int player;  // -1: not set
        int global;  // -1: not set
        int expected;
    };
    const Case cases[] = {{-1, -1, 3277}, {-1, 9000, 9000}, {1200, 9000, 1200}, {0, 9000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.player) + " " + std::to_string(c.global));
        state_ = StartupState{};
        state_.settings.has_pad_deadzone[0] = c.player >= 0;
        state_.settings.pad_deadzone[0] = c.player;
        state_.settings.has_deadzone = c.global >= 0;
        state_.settings.deadzone = c.global;
        ASSERT_EQ(open(), -1) << err_;
        EXPECT_EQ(input_players()[0].deadzone, c.expected);
        next_case();
    }
}

TEST_F(GameWindow, HeadlessOpensNothing) {
    state_.options.headless = true;
    state_.renderer = 1;
    ASSERT_EQ(open(), -1) << err_;
    EXPECT_NE(out_.find("psxzorv: headless frontend enabled\n"), std::string::npos) << out_;
    EXPECT_EQ(frame_window_get(), nullptr);
    EXPECT_EQ(audio_stream_device, 0u);
    EXPECT_FALSE(fs::exists(dir_ / "input.ini"));
}

// The OpenGL renderer draws into the window through its own context: no SDL renderer or texture.
TEST_F(GameWindow, OpenGLOpensItsContextOnTheWindow) {
    state_.renderer = 1;
    ASSERT_EQ(open(), -1) << err_;
    ASSERT_NE(frame_window_get(), nullptr);
    EXPECT_NE(out_.find("psxzorv: GL GPU pipeline ready (internal scale 1x"), std::string::npos) << out_;
    EXPECT_EQ(gr_backend(), GR_BACKEND_OPENGL);
    const PresentationState& p = presentation_state();
    EXPECT_EQ(p.opengl_ready, 1);
    EXPECT_EQ(p.opengl_fallback, 0);
    EXPECT_EQ(frame_sdl_renderer(), nullptr);
    EXPECT_NE(SDL_GetWindowFlags(frame_window_get()) & SDL_WINDOW_OPENGL, 0u);
}

// With frame interpolation on, the renderer presents at the player's interpolation rate, or at the
// display's refresh when the rate is 0 (Xvfb reports none: then at the guest's rate).
TEST_F(GameWindow, OpenGLInterpolatesAtThePlayersRate) {
    struct Case {
        int32_t fps;
        bool display;
    };
    for (const Case c : {Case{144, false}, Case{0, true}}) {
        SCOPED_TRACE(c.fps);
        state_ = StartupState{};
        state_.renderer = 1;
        game_run_values().frame_interpolation_fps = c.fps;
        present_set_frame_interpolation(1);
        ASSERT_EQ(open(), -1) << err_;
        ASSERT_EQ(presentation_state().opengl_ready, 1) << out_;
        int32_t enabled = 0;
        double display_hz = 0, present_hz = 0;
        gl_renderer_interpolation_diag(&enabled, nullptr, nullptr, &display_hz, &present_hz, nullptr);
        EXPECT_EQ(enabled, 1);
        // Never below the guest's own rate.
        const double guest_hz = present_guest_period_ms() > 0 ? 1000.0 / present_guest_period_ms() : 59.94;
        EXPECT_DOUBLE_EQ(present_hz, c.display ? std::max(display_hz, guest_hz) : double(c.fps));
        gl_renderer_shutdown();
        next_case();
        presentation_state_reset();
    }
    present_set_frame_interpolation(0);
    game_run_values_reset();
}

// A mod's bezel artwork is read once OpenGL is ready: an absolute path as it stands, a relative one
// in the program folder; a picture that cannot be read is named and leaves no bezel.
TEST_F(GameWindow, OpenGLInstallsTheModsBezelArtwork) {
    const uint8_t rgb[3 * 2 * 3] = {};
    fs::create_directories(dir_ / "art");
    ASSERT_EQ(png_write_rgb_file((dir_ / "art" / "frame.png").c_str(), rgb, 3, 2, nullptr), 1);
    std::string program = (dir_ / "psxzorv").string();
    char* argv[] = {program.data(), nullptr};
    struct Case {
        std::string chosen;
        std::string line;
        int installed;
    };
    const std::string found = (dir_ / "art" / "frame.png").string();
    const Case cases[] = {
        {found, "psxzorv: bezel artwork 3x2 from " + found + "\n", 1},
        {"art/frame.png", "psxzorv: bezel artwork 3x2 from " + found + "\n", 1},
        {"art/missing.png", "psxzorv: bezel artwork not loaded: " + (dir_ / "art" / "missing.png").string() + "\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        state_ = StartupState{};
        state_.renderer = 1;
        state_.argc = 1;
        state_.argv = argv;
        testing::internal::CaptureStdout();
        ASSERT_EQ(psx_mod_set_bezel_artwork(c.chosen.c_str()), 1);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(open(), -1) << err_;
        ASSERT_EQ(presentation_state().opengl_ready, 1) << out_;
        EXPECT_NE(out_.find(c.line), std::string::npos) << out_;
        EXPECT_EQ(gl_renderer_has_bezel(), c.installed);
        gl_renderer_shutdown();
        next_case();
        presentation_state_reset();
    }
}

// The hidden validation window with its context (a driver without one ends the run; see the
// windowed runs).
TEST_F(GameWindow, HiddenOpenGLOpensAHiddenContext) {
    state_.options.headless = true;
    state_.options.hidden_opengl = true;
    ASSERT_EQ(open(), -1) << err_;
    EXPECT_NE(out_.find("psxzorv: hidden OpenGL headless enabled (backend=opengl hidden=1 audio=0 controllers=0)\n"),
              std::string::npos)
        << out_;
    ASSERT_NE(frame_window_get(), nullptr);
    EXPECT_NE(SDL_GetWindowFlags(frame_window_get()) & SDL_WINDOW_HIDDEN, 0u);
    EXPECT_EQ(presentation_state().opengl_ready, 1);
}

}  // namespace

}  // namespace game_window_test
