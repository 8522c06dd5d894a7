// A post-effect chain chosen in settings.toml shows in the OpenGL window: the start-up applies the
// settings, the window step hands the chain to the renderer, and a screenshot of the present (read
// from the window after the chain ran) is a PNG in the screenshots folder with the chain's colours.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <stb/stb_image.h>

#include "config/folders.h"
#include "config/settings/player_settings_apply.h"
#include "devices/input/pads/player_devices.h"
#include "frontend/audio/audio_pump.h"
#include "frontend/audio/host_audio_setup.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/frame_loop/presenting/screenshot.h"
#include "frontend/game_run/game_window.h"
#include "frontend/game_run/renderer_choice.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "frontend/startup/config_steps/player_settings_start.h"
#include "gpu/backend.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/postfx/gl_postfx.h"
#include "gpu/opengl/gl_services.h"
#include "support/game_window_fixture.h"
#include "support/scratch_dir.h"
#include "support/sdl_video.h"
#include "support/x_server.h"

namespace postfx_window_test {

namespace fs = std::filesystem;

namespace {

// Keeps the red of the picture and raises blue to full.
const char* const kPreset = "pfx 1\npass tint\n shader tint.glsl\n input u_src source\n";
const char* const kShader = "void main() { o = vec4(texture(u_src, v_uv).r, 0.0, 1.0, 1.0); }\n";

void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

class PostfxWindow : public testsupport::GameWindowTest {
protected:
    PostfxWindow() : GameWindowTest("postfx_window") {}
    void SetUp() override { open_display(); }
    void TearDown() override {
        gl_renderer_set_post_shader(nullptr);  // the renderer keeps a loaded chain across windows
        close_display();
        game_run_values_reset();
        player_settings_run_values_reset();
    }
    // settings.toml with the text, then the start-up's settings, renderer and window steps.
    void open(const std::string& settings) {
        state_.settings_path = (dir_ / "settings.toml").string();
        write(state_.settings_path, settings);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        load_and_apply_settings(state_);
        int status = choose_renderer(state_);
        if (status < 0) status = open_game_window(state_, "");
        out_ = testing::internal::GetCapturedStdout();
        err_ = testing::internal::GetCapturedStderr();
        ASSERT_EQ(status, -1) << out_ << err_;
        ASSERT_EQ(gr_backend(), GR_BACKEND_OPENGL) << out_ << err_;
    }
    // Presents a red 320 x 240 picture with a screenshot request; the screenshot's centre pixel.
    void present_and_shoot(int* r, int* g, int* b) {
        gr_fill_rect(0, 0, 320, 240, 0x001F);
        const uint32_t before = present_shot_seq();
        ASSERT_EQ(present_shot_request("shot.png"), 1);
        gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
        ASSERT_EQ(present_shot_seq(), before + 1);
        ASSERT_EQ(present_shot_ok(), 1);
        const fs::path shot = dir_ / "screenshots" / "shot.png";
        ASSERT_TRUE(fs::exists(shot));
        int w = 0, h = 0, channels = 0;
        unsigned char* data = stbi_load(shot.c_str(), &w, &h, &channels, 3);
        ASSERT_NE(data, nullptr) << stbi_failure_reason();
        const size_t at = (size_t(h / 2) * size_t(w) + size_t(w / 2)) * 3;
        *r = data[at], *g = data[at + 1], *b = data[at + 2];
        stbi_image_free(data);
    }

    StartupState state_;
    std::string out_, err_;
};


TEST_F(PostfxWindow, ThePresetFromSettingsShowsInTheWindowAndTheScreenshot) {
    write(dir_ / "tint.pfx", kPreset);
    write(dir_ / "tint.glsl", kShader);
    // Named from the working folder: a text setting holds at most 255 bytes, which the whole path
    // of a checkout deep in the folders would pass.
    const testsupport::ScopedChdir inside(dir_);
    open("[video]\nrenderer = \"opengl\"\npost_shader = \"tint.pfx\"\n");
    int r = 0, g = 0, b = 0;
    present_and_shoot(&r, &g, &b);
    EXPECT_EQ(gl_renderer_post_shader_loaded(), 1);
    EXPECT_NEAR(r, 255, 8);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 255);
}

TEST_F(PostfxWindow, WithoutAPresetThePictureShowsAsItIs) {
    open("[video]\nrenderer = \"opengl\"\n");
    int r = 0, g = 0, b = 0;
    present_and_shoot(&r, &g, &b);
    EXPECT_NEAR(r, 255, 8);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
}

}  // namespace

}  // namespace postfx_window_test
