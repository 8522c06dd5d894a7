// settings.toml writer: the canonical file, round trips, run overrides kept out of saves, failed
// saves that keep the old file, and the game.toml [controller] upsert.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <random>
#include <string>

#include "config/settings/user_settings.h"
#include "runtime/atomic_write.h"
#include "support/files.h"
#include "support/killed_save.h"
#include "support/scratch_dir.h"

namespace user_settings_writer_test {

namespace {

using PSXZorvV4::UserSettings;
namespace fs = std::filesystem;

class SettingsWriter : public ::testing::Test {
protected:
    void SetUp() override {
        PSXZorvV4::clear_user_settings_run_overrides();
        PSXZorvV4::set_user_settings_install_root({});
    }
    void TearDown() override {
        PSXZorvV4::clear_user_settings_run_overrides();
        PSXZorvV4::set_user_settings_install_root({});
        atomic_write_set_fault(nullptr);
    }
    std::string saved(const UserSettings& s) {
        EXPECT_TRUE(PSXZorvV4::save_user_settings(path, s));
        return testsupport::read_text(path);
    }
    testsupport::ScratchDir dir{"settings_writer"};
    std::string path = dir.file("settings.toml");
};

int fails_everywhere(const char*) { return 1; }  // a full disk

const char kHeader[] =
    "# psxzorv user settings - written by the launcher. Safe to hand-edit.\n"
    "# Overrides the bundled game.toml; the command line overrides this file.\n\n"
    "settings_format = 2\n\n";

TEST_F(SettingsWriter, DefaultRecordIsTheHeaderAndAnEmptyVideoTable) {
    EXPECT_EQ(saved(UserSettings{}), std::string(kHeader) + "[video]\n");
}

TEST_F(SettingsWriter, ValuesAreWrittenInTheirCanonicalForms) {
    UserSettings s;
    s.has_renderer = true, s.renderer = 2;
    s.has_fov_scale = true, s.fov_scale = 1.0;
    s.has_volume = true, s.volume = 150;
    s.has_fast_forward_speed = true, s.fast_forward_speed = 9.0;
    s.has_mouse_sensitivity = true, s.mouse_sensitivity = 0.05;
    s.has_pad_deadzone[0] = true, s.pad_deadzone[0] = 100;
    s.has_vsync = true, s.vsync = -3;
    s.player_setting_values["video.bloom"] = "1.5";
    s.player_setting_values["video.dithering"] = "fine";
    s.player_setting_values["video.supersample"] = "9";  // invalid: left out
    s.player_setting_values["runtime.gpu_draw_timing"] = "true";
    s.player_setting_values["audio.buffer_ms"] = "40";
    EXPECT_EQ(saved(s), std::string(kHeader) +
                            "[video]\n"
                            "renderer          = \"vulkan\"\n"
                            "fov_scale         = 1\n"
                            "vsync             = \"adaptive\"\n"
                            "bloom = 1.5\n"
                            "dithering = \"fine\"\n"
                            "\n[runtime]\ngpu_draw_timing = true\n"
                            "\n[audio]\nbuffer_ms = 40\nvolume = 100\n"
                            "\n[hotkeys]\nfast_forward_speed = 5\n"
                            "\n[controller]\np1_deadzone = 100\nmouse_sensitivity = 0.050\n");
    s.fast_forward_speed = 2.26;
    EXPECT_NE(saved(s).find("fast_forward_speed = 2.3\n"), std::string::npos);
    s.fast_forward_speed = std::nan("");
    EXPECT_NE(saved(s).find("fast_forward_speed = 4\n"), std::string::npos);
}

TEST_F(SettingsWriter, LoadSaveLoadKeepsEveryValue) {
    ASSERT_TRUE(testsupport::write_text(path,
        "# comment\nsettings_format = 2\nunknown = 1\n[turbo]\nx = 1\n"
        "[video]\nrenderer = \"software\"\nwindow_width = 1920\nfov_scale = 1.25\nfast_boot = true\nturbo_loads = true\n"
        "fullscreen = 2\nvsync = \"vrr\"\naspect_ratio = \"16:9\"\nframe_interpolation_fps = 120\nbloom = 0.5\n"
        "dynamic_resolution_min = \"4K\"\n"
        "[audio]\nvolume = 35\n[hotkeys]\nrewind_pad = 12\nfast_forward_mode = \"toggle\"\n"
        "[launcher]\nskip_launcher = true\n[netplay]\nplayer_name = \"Ann \\\"Q\\\" \\\\ tab\\there\\u0001\"\n"
        "[bios]\npath = \"/abs/bios.bin\"\n[disc]\nselected = 2\n[memcard]\nenable2 = false\n"
        "[controller]\np2_device = \"pad0\"\np2_mode = \"digital\"\nmultitap = false\nmouse_sensitivity = 2\n"
        "select_shortcuts = false\n[localization]\nlanguage = \"fr\"\n[tembrel_timing]\nmode = \"custom\"\nextra_early = 5\n"));
    const UserSettings first = PSXZorvV4::load_user_settings(path);
    ASSERT_FALSE(first.parse_failed);
    const std::string text = saved(first);
    EXPECT_EQ(text.find("unknown"), std::string::npos);
    EXPECT_EQ(text.find("[turbo]"), std::string::npos);
    EXPECT_EQ(text.find("turbo_loads"), std::string::npos);
    const UserSettings second = PSXZorvV4::load_user_settings(path);
    ASSERT_FALSE(second.parse_failed) << text;
    EXPECT_EQ(saved(second), text);
    EXPECT_EQ(second.player_name, "Ann \"Q\" \\ tab\there\x01");
    EXPECT_EQ(second.window_width, 1920);
    EXPECT_EQ(second.fov_scale, 1.25);
    EXPECT_TRUE(second.has_fast_boot);
    EXPECT_EQ(second.vsync, 2);
    EXPECT_EQ(second.pad_mode[1], 2);
    EXPECT_EQ(second.player_setting_values, first.player_setting_values);
    EXPECT_EQ(second.timing_mode, "custom");
    EXPECT_EQ(second.bios_path, "/abs/bios.bin");
}

TEST_F(SettingsWriter, ASaveThenALoadGivesBackTheSameRecord) {
    UserSettings s;
    s.has_pad_deadzone[0] = true, s.pad_deadzone[0] = 100;  // player 1 alone: no dead zone for the others
    s.has_fov_scale = true, s.fov_scale = 1.23456789;
    s.has_mouse_sensitivity = true, s.mouse_sensitivity = 1.2345;
    s.has_volume = true, s.volume = 35;
    s.has_disc_selected = true, s.disc_selected = 2;
    const std::string text = saved(s);
    const UserSettings back = PSXZorvV4::load_user_settings(path);
    ASSERT_FALSE(back.parse_failed) << text;
    EXPECT_TRUE(back.has_pad_deadzone[0]);
    EXPECT_EQ(back.pad_deadzone[0], 100);
    for (int p = 1; p < 5; ++p) EXPECT_FALSE(back.has_pad_deadzone[p]) << "player " << p + 1 << "\n" << text;
    EXPECT_FALSE(back.has_deadzone);
    EXPECT_EQ(back.fov_scale, s.fov_scale);
    EXPECT_EQ(back.mouse_sensitivity, s.mouse_sensitivity);
    EXPECT_EQ(back.volume, 35);
    EXPECT_EQ(back.disc_selected, 2);
    EXPECT_TRUE(back.refused_values.empty());
    EXPECT_EQ(saved(back), text);

    // A dead zone for all players next to player 1's own one keeps both apart.
    UserSettings both;
    both.has_deadzone = true, both.deadzone = 500;
    for (int p = 0; p < 5; ++p) both.has_pad_deadzone[p] = true, both.pad_deadzone[p] = p == 0 ? 100 : 500;
    saved(both);
    const UserSettings again = PSXZorvV4::load_user_settings(path);
    EXPECT_EQ(again.deadzone, 500);
    EXPECT_EQ(again.pad_deadzone[0], 100);
    EXPECT_EQ(again.pad_deadzone[4], 500);
}

TEST_F(SettingsWriter, TextsThatAreNotUtf8AreLeftOutWithAMessage) {
    UserSettings s;
    s.has_renderer = true, s.renderer = 0;
    s.has_disc_path = true, s.disc_path = "/discs/Zw\xF6lf.cue";
    s.has_player_name = true, s.player_name = "Zo\xC3\xAB";  // UTF-8: kept
    testing::internal::CaptureStderr();
    const std::string text = saved(s);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "psxzorv: settings.toml [disc] path not saved: its text is not UTF-8: \"/discs/Zw\\xF6lf.cue\"\n");
    EXPECT_EQ(text.find("Zw"), std::string::npos) << text;
    const UserSettings back = PSXZorvV4::load_user_settings(path);
    ASSERT_FALSE(back.parse_failed) << text;
    EXPECT_FALSE(back.has_disc_path);
    EXPECT_TRUE(back.has_renderer);
    EXPECT_EQ(back.player_name, "Zo\xC3\xAB");
}

TEST_F(SettingsWriter, AFileTheReaderWouldRefuseIsNeverWritten) {
    ASSERT_TRUE(testsupport::write_text(path, "[audio]\nvolume = 7\n"));
    UserSettings s;
    s.has_player_name = true, s.player_name = std::string(9 << 20, 'a');
    testing::internal::CaptureStderr();
    EXPECT_FALSE(PSXZorvV4::save_user_settings(path, s));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "psxzorv: settings.toml not saved: the text is larger than 8 MiB\n");
    EXPECT_EQ(testsupport::read_text(path), "[audio]\nvolume = 7\n");
}

TEST_F(SettingsWriter, ControlCharactersInTextsStillReadBack) {
    UserSettings s;
    s.has_player_name = true;
    s.player_name = std::string("a\nb\rc\x1f\x7f\"\\", 9);
    saved(s);
    const UserSettings back = PSXZorvV4::load_user_settings(path);
    EXPECT_FALSE(back.parse_failed);
    EXPECT_EQ(back.player_name, s.player_name);
}

TEST_F(SettingsWriter, PathsInsideTheSettingsFolderAreWrittenRelative) {
    UserSettings s;
    s.has_bios_path = true, s.bios_path = dir.path() / "bios/SCPH5552.BIN";
    s.has_disc_path = true, s.disc_path = "/elsewhere/game.cue";
    const fs::path data = dir.path() / "data";
    fs::create_directories(data);
    PSXZorvV4::set_user_settings_install_root(dir.path());
    s.has_card1 = true, s.card1 = dir.path() / "cards/1.mcd";
    ASSERT_TRUE(PSXZorvV4::save_user_settings(data / "settings.toml", s));
    const std::string text = testsupport::read_text(data / "settings.toml");
    EXPECT_NE(text.find("[bios]\npath = \"" + (dir.path() / "bios/SCPH5552.BIN").string() + "\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[disc]\npath = \"/elsewhere/game.cue\"\n"), std::string::npos);
    EXPECT_NE(text.find("card1   = \"../cards/1.mcd\"\n"), std::string::npos) << text;
    s.bios_path = data / "bios/SCPH5552.BIN";
    ASSERT_TRUE(PSXZorvV4::save_user_settings(data / "settings.toml", s));
    EXPECT_NE(testsupport::read_text(data / "settings.toml").find("[bios]\npath = \"bios/SCPH5552.BIN\"\n"), std::string::npos);
}

TEST_F(SettingsWriter, RunOverridesAreMergedAtLoadAndKeptOutOfSaves) {
    ASSERT_TRUE(testsupport::write_text(path, "[video]\nwindow_width = 1600\n[audio]\nvolume = 50\n"));
    PSXZorvV4::set_user_settings_run_override_path(path);
    ASSERT_TRUE(PSXZorvV4::add_user_settings_run_override("video.window_width=1920", nullptr));
    ASSERT_FALSE(PSXZorvV4::add_user_settings_run_override("audio.volume=loud", nullptr));
    ASSERT_TRUE(PSXZorvV4::add_user_settings_run_override("audio.volume=20", nullptr));
    ASSERT_TRUE(PSXZorvV4::add_user_settings_run_override("launcher.skip_launcher=true", nullptr));
    UserSettings s = PSXZorvV4::load_user_settings(path);
    EXPECT_EQ(s.window_width, 1920);
    EXPECT_EQ(s.volume, 20);
    EXPECT_TRUE(s.skip_launcher);
    s.window_width = 2560;
    s.has_volume = false;
    const std::string text = saved(s);
    EXPECT_NE(text.find("window_width = 1600\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("2560"), std::string::npos);
    EXPECT_EQ(text.find("skip_launcher"), std::string::npos) << "the file held no value: the line is left out";
    const std::string tail = "\n[launcher]\n\n[audio]\nvolume = 50\n";
    EXPECT_TRUE(text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail)
        << "the record wrote no [audio]: the file's value is appended\n" << text;

    // Another file is not the override path: the overrides do not touch it.
    fs::create_directories(dir.path() / "copy");
    const std::string other = dir.file("copy/settings.toml");
    ASSERT_TRUE(testsupport::write_text(other, "[video]\nwindow_width = 1600\n"));
    EXPECT_EQ(PSXZorvV4::load_user_settings(other).window_width, 1600);
    EXPECT_TRUE(PSXZorvV4::run_overrides_apply_to(dir.path() / "." / "settings.toml"));
}

TEST_F(SettingsWriter, OverrideMessages) {
    struct Case {
        const char* text;
        bool ok;
        const char* error;
    } cases[] = {
        {"video.renderer=vulkan", true, ""},
        {"video.renderer=\"vulkan\"", true, ""},
        {"audio.volume=50", true, ""},
        {"video.fullscreen=true", true, ""},
        {"video.fullscreen=2", true, ""},
        {"video.window_width=abc", false, "[video] window_width must be an integer from 640 to 7680, got 'abc'"},
        {"audio.volume=abc", false, "[audio] volume must be an integer from 0 to 100, got 'abc'"},
        {"audio.volume=99999", false, "[audio] volume must be an integer from 0 to 100, got '99999'"},
        {"audio.volume=-7", false, "[audio] volume must be an integer from 0 to 100, got '-7'"},
        {"audio.volume=99999999999999999999", false,
         "[audio] volume must be an integer from 0 to 100, got '99999999999999999999'"},
        {"video.fullscreen=maybe", false, "[video] fullscreen must be true, false or a mode 0, 1 or 2, got 'maybe'"},
        {"video.renderer=potato", false,
         "[video] renderer must be \"software\", \"opengl\" or \"vulkan\", got 'potato'"},
        {"video.bloom=3", false, "[video] bloom must be a number from 0 to 2, got '3'"},
        {"video.dithering=coarse", false, "[video] dithering must be one of off,on,fine, got 'coarse'"},
        {"controller.p2_analog=1", false, "[controller] p2_analog must be true or false, got '1'"},
        {"netplay.player_name=", false, "[netplay] player_name must be a non-empty string, got ''"},
        {"video.bloom=1.5", true, ""},
        {"controller.p3_mode=digital", true, ""},
        {"video.window_width = 1920", false, "unknown settings.toml key 'video.window_width '"},
        {"renderer=opengl", false, "expected SECTION.KEY=VALUE, got key 'renderer'"},
        {".renderer=x", false, "expected SECTION.KEY=VALUE, got key '.renderer'"},
        {"video.=x", false, "expected SECTION.KEY=VALUE, got key 'video.'"},
        {"a.b.c=1", false, "expected SECTION.KEY=VALUE, got key 'a.b.c'"},
        {"settings_format=1", false, "expected SECTION.KEY=VALUE, got key 'settings_format'"},
        {"video.renderer", false, "expected SECTION.KEY=VALUE"},
        {"controller.p6_mode=digital", false, "unknown settings.toml key 'controller.p6_mode'"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(PSXZorvV4::add_user_settings_run_override(c.text, &error), c.ok) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    std::string error;
    EXPECT_FALSE(PSXZorvV4::add_user_settings_run_override("video.renderer=" + std::string(10000, '['), &error));
    EXPECT_EQ(error.rfind("[video] renderer must be \"software\", \"opengl\" or \"vulkan\", got '[[[", 0), 0u);
    PSXZorvV4::set_user_settings_run_override_path(path);
    ASSERT_TRUE(PSXZorvV4::add_user_settings_run_override("video.renderer=software", nullptr));
    EXPECT_EQ(PSXZorvV4::load_user_settings(path).renderer, 0) << "the later override of a key wins";
    ASSERT_TRUE(testsupport::write_text(path, "video = 3\n"));
    const UserSettings s = PSXZorvV4::load_user_settings(path);
    EXPECT_TRUE(s.has_window_width == false && s.has_renderer && s.renderer == 0);
}

TEST_F(SettingsWriter, AFailedWriteKeepsTheOldFile) {
    ASSERT_TRUE(testsupport::write_text(path, "[audio]\nvolume = 7\n"));
    atomic_write_set_fault(fails_everywhere);
    UserSettings s;
    s.has_volume = true, s.volume = 90;
    EXPECT_FALSE(PSXZorvV4::save_user_settings(path, s));
    EXPECT_EQ(testsupport::read_text(path), "[audio]\nvolume = 7\n");
    atomic_write_set_fault(nullptr);
    EXPECT_TRUE(PSXZorvV4::save_user_settings(path, s));
    EXPECT_EQ(PSXZorvV4::load_user_settings(path).volume, 90);
}

// A save that cannot be written gives its reason, for root too: the file is a folder, its folder is
// a file, or the file is write-protected; what was there stays.
TEST_F(SettingsWriter, AFailedSaveSaysWhy) {
    fs::create_directories(dir.path() / "taken" / "settings.toml" / "inside");
    ASSERT_TRUE(testsupport::write_text(dir.path() / "plain", "a file, not a folder"));
    const fs::path locked = dir.path() / "locked.toml";
    ASSERT_TRUE(testsupport::write_text(locked, "[audio]\nvolume = 7\n"));
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    struct Case {
        fs::path file;
        const char* reason;
    } const cases[] = {
        {dir.path() / "taken" / "settings.toml", "Is a directory"},
        {dir.path() / "plain" / "settings.toml", "cannot create a file in its folder: Not a directory"},
        {locked, "destination is write-protected"},
    };
    UserSettings s;
    s.has_volume = true, s.volume = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        std::string why;
        EXPECT_FALSE(PSXZorvV4::save_user_settings(c.file, s, true, &why));
        EXPECT_EQ(why, c.reason);
    }
    EXPECT_TRUE(fs::is_directory(dir.path() / "taken" / "settings.toml" / "inside"));
    EXPECT_EQ(testsupport::read_text(dir.path() / "plain"), "a file, not a folder");
    EXPECT_EQ(testsupport::read_text(locked), "[audio]\nvolume = 7\n");
    chmod(locked.c_str(), 0644);
}

// A save killed at any point leaves a whole file: it always parses, with a volume one save wrote,
// and what a killed save left behind never blocks the next one.
TEST_F(SettingsWriter, AKillDuringSavesNeverLeavesABrokenFile) {
    UserSettings first;
    first.has_volume = true, first.volume = 1;
    ASSERT_TRUE(PSXZorvV4::save_user_settings(path, first));
    std::mt19937 random(2024);
    for (int run = 0; run < 30; ++run) {
        SCOPED_TRACE(run);
        // One whole save, then a kill inside another.
        const testsupport::KilledSaver saver = testsupport::kill_during_saves(
            [&](int done_fd) {
                UserSettings s;
                s.has_volume = true;
                for (int round = 0;; ++round) {
                    s.volume = 1 + round % 100;
                    if (!PSXZorvV4::save_user_settings(path, s)) _exit(1);
                    const char byte = 1;
                    if (write(done_fd, &byte, 1) != 1) _exit(1);
                }
            },
            1, useconds_t(random() % 3000));
        ASSERT_GE(saver.pid, 0);
        ASSERT_EQ(saver.saves, 1) << "the child could not save";
        ASSERT_TRUE(saver.killed);
        const UserSettings loaded = PSXZorvV4::load_user_settings(path);
        ASSERT_FALSE(loaded.parse_failed);
        ASSERT_TRUE(loaded.has_volume);
        EXPECT_GE(loaded.volume, 1);
        EXPECT_LE(loaded.volume, 100);
    }
}

TEST_F(SettingsWriter, AReadOnlyFolderKeepsTheOldFile) {
    if (geteuid() == 0) GTEST_SKIP() << "the superuser writes into read-only folders";
    const fs::path folder = dir.path() / "locked";
    fs::create_directories(folder);
    const fs::path file = folder / "settings.toml";
    ASSERT_TRUE(testsupport::write_text(file, "[audio]\nvolume = 7\n"));
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    UserSettings s;
    s.has_volume = true, s.volume = 90;
    std::string why;
    EXPECT_FALSE(PSXZorvV4::save_user_settings(file, s, true, &why));
    EXPECT_EQ(why, "cannot create a file in its folder: Permission denied");
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(testsupport::read_text(file), "[audio]\nvolume = 7\n");
    EXPECT_EQ(fs::directory_iterator(folder)->path(), file) << "no temporary file is left behind";
}

}  // namespace

}  // namespace user_settings_writer_test
