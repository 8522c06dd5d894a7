// settings.toml reader: each key's accepted values, the format rule, and files that cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "config/toml_read.h"
#include "config/settings/user_settings.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace user_settings_reader_test {

namespace {

using PSXZorvV4::UserSettings;

class SettingsReader : public ::testing::Test {
protected:
    void SetUp() override { PSXZorvV4::clear_user_settings_run_overrides(); }
    void TearDown() override { PSXZorvV4::clear_user_settings_run_overrides(); }
    UserSettings load(const std::string& text) {
        EXPECT_TRUE(testsupport::write_text(dir.file("settings.toml"), text));
        return PSXZorvV4::load_user_settings(dir.file("settings.toml"));
    }
    testsupport::ScratchDir dir{"settings_reader"};
};

struct Snippet {
    const char* toml;
    std::function<bool(const UserSettings&)> holds;
};

TEST_F(SettingsReader, EachKeyTakesOnlyItsAcceptedValues) {
    const Snippet snippets[] = {
        {"settings_format = 2", [](const UserSettings& s) { return s.settings_format == 2 && !s.has_volume && !s.has_renderer; }},
        {"settings_format = 1000", [](const UserSettings& s) { return s.settings_format == 0; }},
        {"[video]\nfast_boot = true\nbios_hle = false",
         [](const UserSettings& s) { return s.legacy_boot_keys_ignored && !s.has_fast_boot && !s.has_bios_hle; }},
        {"settings_format = 0\n[video]\nbios_hle = true", [](const UserSettings& s) { return s.legacy_boot_keys_ignored && !s.has_bios_hle; }},
        {"settings_format = 2\n[video]\nfast_boot = true\nbios_hle = false",
         [](const UserSettings& s) { return !s.legacy_boot_keys_ignored && s.has_fast_boot && s.fast_boot && s.has_bios_hle; }},
        {"[video]\nwindow_width = 639", [](const UserSettings& s) { return !s.has_window_width; }},
        {"[video]\nwindow_width = 7681", [](const UserSettings& s) { return !s.has_window_width; }},
        {"[video]\nwindow_width = 640", [](const UserSettings& s) { return s.has_window_width && s.window_width == 640; }},
        {"[video]\nwindow_width = 7680", [](const UserSettings& s) { return s.window_width == 7680; }},
        {"[video]\nfullscreen = 7", [](const UserSettings& s) { return s.has_fullscreen && s.fullscreen == 0; }},
        {"[video]\nfullscreen = -1", [](const UserSettings& s) { return s.has_fullscreen && s.fullscreen == 0; }},
        {"[video]\nfullscreen = true", [](const UserSettings& s) { return s.fullscreen == 1; }},
        {"[video]\nfullscreen = 2", [](const UserSettings& s) { return s.fullscreen == 2; }},
        {"[video]\nvsync = \"Off\"", [](const UserSettings& s) { return !s.has_vsync; }},
        {"[video]\nvsync = \"off\"", [](const UserSettings& s) { return s.has_vsync && s.vsync == 0; }},
        {"[video]\nvsync = \"adaptive\"", [](const UserSettings& s) { return s.vsync == -1; }},
        {"[video]\nvsync = \"vrr\"", [](const UserSettings& s) { return s.vsync == 2; }},
        {"[video]\nrenderer = \"vulkan\"", [](const UserSettings& s) { return s.has_renderer && s.renderer == 2; }},
        {"[video]\nrenderer = \"OpenGL\"", [](const UserSettings& s) { return !s.has_renderer; }},
        {"[video]\nframe_interpolation_fps = 60", [](const UserSettings& s) { return !s.has_frame_interpolation_fps; }},
        {"[video]\nframe_interpolation_fps = 0", [](const UserSettings& s) { return s.has_frame_interpolation_fps; }},
        {"[video]\nframe_interpolation_fps = 90", [](const UserSettings& s) { return s.frame_interpolation_fps == 90; }},
        {"[video]\nframe_interpolation_fps = 240", [](const UserSettings& s) { return s.frame_interpolation_fps == 240; }},
        {"[video]\nfov_scale = 2", [](const UserSettings& s) { return s.has_fov_scale && s.fov_scale == 2.0; }},
        {"[video]\naspect_ratio = \"16:9\"", [](const UserSettings& s) { return s.has_aspect_ratio && s.aspect_width == 16 && s.aspect_height == 9; }},
        {"[video]\naspect_ratio = \"1:1\"", [](const UserSettings& s) { return !s.has_aspect_ratio; }},
        {"[video]\naspect_ratio = \"33:9\"", [](const UserSettings& s) { return !s.has_aspect_ratio; }},
        {"[video]\nauto_skip_fmv = \"yes\"\nadaptive_view = true",
         [](const UserSettings& s) { return !s.has_auto_skip_fmv && s.has_adaptive_view && s.adaptive_view; }},
        {"[hotkeys]\nfast_forward_speed = 2.26", [](const UserSettings& s) { return s.has_fast_forward_speed && s.fast_forward_speed == 2.3; }},
        {"[hotkeys]\nfast_forward_speed = 5.04", [](const UserSettings& s) { return !s.has_fast_forward_speed; }},
        {"[hotkeys]\nfast_forward_speed = 3", [](const UserSettings& s) { return s.fast_forward_speed == 3.0; }},
        {"[hotkeys]\nfast_forward_mode = \"Toggle\"", [](const UserSettings& s) { return !s.has_fast_forward_mode; }},
        {"[hotkeys]\nfast_forward_mode = \"toggle\"", [](const UserSettings& s) { return s.has_fast_forward_mode && s.fast_forward_toggle; }},
        {"[hotkeys]\nrewind_pad = 2098152", [](const UserSettings& s) { return !s.has_rewind_pad; }},
        {"[hotkeys]\nrewind_pad = -1", [](const UserSettings& s) { return !s.has_rewind_pad; }},
        {"[hotkeys]\nrewind_pad = 2098151", [](const UserSettings& s) { return s.has_rewind_pad && s.rewind_pad == 2098151; }},
        {"[disc]\nselected = 0", [](const UserSettings& s) { return s.has_disc_selected && s.disc_selected == 1; }},
        {"[disc]\nselected = -3", [](const UserSettings& s) { return s.disc_selected == 1; }},
        {"[disc]\nselected = 3\npath = \"\"", [](const UserSettings& s) { return s.disc_selected == 3 && !s.has_disc_path; }},
        {"[tembrel_timing]\nmode = \"EASY\"", [](const UserSettings& s) { return s.has_timing_mode && s.timing_mode == "easy"; }},
        {"[tembrel_timing]\nmode = \"hard\"", [](const UserSettings& s) { return !s.has_timing_mode; }},
        {"[tembrel_timing]\nextra_early = 61\nextra_late = 60",
         [](const UserSettings& s) { return !s.has_extra_early && s.has_extra_late && s.extra_late == 60; }},
        {"[controller]\ndeadzone = 5000\np2_deadzone = 100",
         [](const UserSettings& s) {
             return s.pad_deadzone[1] == 100 && s.pad_deadzone[0] == 5000 && s.pad_deadzone[4] == 5000 &&
                    s.has_pad_deadzone[0] && s.has_pad_deadzone[4];
         }},
        {"[controller]\np2_deadzone = 100\ndeadzone = 5000", [](const UserSettings& s) { return s.pad_deadzone[1] == 100 && s.pad_deadzone[2] == 5000; }},
        {"[controller]\np1_mode = \"negcon\"\np1_analog = false", [](const UserSettings& s) { return s.has_pad_mode[0] && s.pad_mode[0] == 3; }},
        {"[controller]\np1_mode = \"wheel\"", [](const UserSettings& s) { return s.has_pad_mode[0] && s.pad_mode[0] == 1; }},
        {"[controller]\np3_analog = false", [](const UserSettings& s) { return s.has_pad_mode[2] && s.pad_mode[2] == 2; }},
        {"[controller]\nmouse_sensitivity = 0.04", [](const UserSettings& s) { return !s.has_mouse_sensitivity; }},
        // Whole values against the key's range: never their low 32 bits, never clamped.
        {"[audio]\nvolume = 0", [](const UserSettings& s) { return s.has_volume && s.volume == 0; }},
        {"[audio]\nvolume = 100", [](const UserSettings& s) { return s.has_volume && s.volume == 100; }},
        {"[audio]\nvolume = 250", [](const UserSettings& s) { return !s.has_volume && s.volume == 100; }},
        {"[audio]\nvolume = -5", [](const UserSettings& s) { return !s.has_volume; }},
        {"[audio]\nvolume = 4294967296", [](const UserSettings& s) { return !s.has_volume && s.volume == 100; }},
        {"[audio]\nvolume = 50.0", [](const UserSettings& s) { return !s.has_volume; }},
        {"[video]\nfullscreen = 4294967297", [](const UserSettings& s) { return s.has_fullscreen && s.fullscreen == 0; }},
        {"[video]\nframe_interpolation_fps = 4294967386", [](const UserSettings& s) { return !s.has_frame_interpolation_fps; }},
        {"[disc]\nselected = 4294967298", [](const UserSettings& s) { return !s.has_disc_selected; }},
        {"[netplay]\nplayer_name = \"\"", [](const UserSettings& s) { return !s.has_player_name; }},
        {"[video]\nbloom = 1.25\ndithering = \"fine\"\nanisotropic_filtering = 16.0",
         [](const UserSettings& s) {
             return s.player_setting_values.at("video.bloom") == "1.25" && s.player_setting_values.at("video.dithering") == "fine" &&
                    s.player_setting_values.at("video.anisotropic_filtering") == "16";
         }},
        {"[video]\nbloom = 3\ndynamic_resolution_min = 480\n[audio]\nbuffer_ms = \"40\"",
         [](const UserSettings& s) {
             return s.player_setting_values.count("video.bloom") == 0 &&
                    s.player_setting_values.at("video.dynamic_resolution_min") == "480" &&
                    s.player_setting_values.count("audio.buffer_ms") == 0;
         }},
        // A section name bound to a value is skipped; the rest of the file is still read.
        {"video = 1\n[audio]\nvolume = 40", [](const UserSettings& s) { return !s.parse_failed && s.has_volume && s.volume == 40; }},
        {"controller = \"x\"\n[disc]\nselected = 2", [](const UserSettings& s) { return !s.parse_failed && s.disc_selected == 2; }},
    };
    for (const Snippet& snippet : snippets) EXPECT_TRUE(snippet.holds(load(snippet.toml))) << snippet.toml;
}

TEST_F(SettingsReader, RefusedValuesCarryTheKeysMessage) {
    const UserSettings s = load("[audio]\nvolume = 4294967296\n[video]\nrenderer = \"potato\"\nwindow_width = 1920\n"
                                "[controller]\np2_deadzone = 40000\n[runtime]\ngpu_draw_timing = 1\nunknown = 3\n");
    EXPECT_TRUE(s.has_window_width);
    std::vector<std::string> refused = s.refused_values;
    std::sort(refused.begin(), refused.end());
    EXPECT_EQ(refused, (std::vector<std::string>{
                           "[audio] volume must be an integer from 0 to 100, got '4294967296'",
                           "[controller] p2_deadzone must be an integer from 0 to 32767, got '40000'",
                           "[runtime] gpu_draw_timing must be true or false, got '1'",
                           "[video] renderer must be \"software\", \"opengl\" or \"vulkan\", got 'potato'",
                       }));
    EXPECT_TRUE(load("[audio]\nvolume = 40\n").refused_values.empty());
}

TEST_F(SettingsReader, UnreadableFilesGiveTheDefaultsWithTheFlag) {
    const UserSettings broken = load("[video\nrenderer = \"vulkan\"");
    EXPECT_TRUE(broken.parse_failed);
    EXPECT_FALSE(broken.has_renderer);
    // What the TOML library cannot take safely never reaches it; each is refused like a syntax error.
    const std::string refused[] = {
        "[video]\nrenderer = " + std::string(10000, '[') + "\n",
        "'\xff'",
        "[netplay]\nplayer_name = 'Zw\xf6lf'\n",
        "# caf\xc3\n[audio]\nvolume = 40\n",
        "[audio]\nvolume = 99999999999999999999\n",
        "[netplay]\nplayer_name = \"" + std::string(PSXZorvV4::kTomlMaxBytes, 'a') + "\"\n",
    };
    for (const std::string& text : refused) {
        const UserSettings s = load(text);
        EXPECT_TRUE(s.parse_failed) << text.substr(0, 40);
        EXPECT_FALSE(s.has_volume || s.has_renderer || s.has_player_name);
    }
    const UserSettings folder = PSXZorvV4::load_user_settings(dir.path());
    EXPECT_TRUE(folder.parse_failed);
    const UserSettings missing = PSXZorvV4::load_user_settings(dir.file("absent.toml"));
    EXPECT_FALSE(missing.parse_failed);
    EXPECT_EQ(missing.volume, 100);
    EXPECT_FALSE(PSXZorvV4::load_user_settings("").parse_failed);
}

TEST_F(SettingsReader, KnownKeys) {
    EXPECT_TRUE(PSXZorvV4::user_settings_known_key("video", "renderer"));
    EXPECT_TRUE(PSXZorvV4::user_settings_known_key("controller", "p5_deadzone"));
    EXPECT_TRUE(PSXZorvV4::user_settings_known_key("runtime", "gpu_draw_timing"));
    EXPECT_FALSE(PSXZorvV4::user_settings_known_key("controller", "p6_mode"));
    EXPECT_FALSE(PSXZorvV4::user_settings_known_key("controller", "p1_foo"));
    EXPECT_FALSE(PSXZorvV4::user_settings_known_key("Video", "renderer"));
    EXPECT_FALSE(PSXZorvV4::user_settings_known_key("", "settings_format"));
}

}  // namespace

}  // namespace user_settings_reader_test
