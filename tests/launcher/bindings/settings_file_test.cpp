// config.ini: which systems read it, how values are read, and that only changed keys are written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "launcher/bindings/ini_kv_write.h"
#include "launcher/bindings/launcher_settings_file.h"
#include "support/files.h"
#include "support/permission_bound.h"
#include "support/scratch_dir.h"

namespace settings_file_test {

namespace {

using testsupport::read_text;
using testsupport::write_text;

class LauncherSettingsFile : public ::testing::Test {
protected:
    testsupport::ScratchDir dir{"settings_file"};
    std::string path = dir.file("config.ini");
    ZorvLauncherCGameInfo game{};
    ZorvLauncherCSettings settings{};

    void SetUp() override {
        game.system_name = "super nintendo";
        game.settings_path = path.c_str();
        game.vsync_offered = 1;
        game.display_aspect_offered = 1;
        settings.volume = 70;
        settings.vsync = 1;
    }
    void load(const std::string& text) {
        ASSERT_TRUE(write_text(path, text));
        EXPECT_EQ(launcher_settings_load(&settings, &game), 1);
    }
};

TEST_F(LauncherSettingsFile, OnlyTheCartridgeSystemUsesTheFile) {
    EXPECT_EQ(launcher_settings_supported(&game), 1);
    EXPECT_EQ(launcher_settings_supported(nullptr), 0);
    game.system_name = "PLAYSTATION";
    EXPECT_EQ(launcher_settings_supported(&game), 0);
    ASSERT_TRUE(write_text(path, "[Sound]\nVolume=5\n"));
    EXPECT_EQ(launcher_settings_load(&settings, &game), 0);
    EXPECT_EQ(settings.volume, 70);
    ZorvLauncherCSettings changed = settings;
    changed.volume = 20;
    std::filesystem::remove(path);
    launcher_settings_save(&changed, &settings, &game);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(LauncherSettingsFile, ValuesAreReadByTheirKind) {
    struct Case {
        const char* file;
        int32_t ZorvLauncherCSettings::* field;
        int32_t expected;
    };
    const Case cases[] = {
        {"[Sound]\nVolume=150\n", &ZorvLauncherCSettings::volume, 70},
        {"[Sound]\nVolume = 100 ; loud\n", &ZorvLauncherCSettings::volume, 100},
        {"[sound]\nvolume=12\n", &ZorvLauncherCSettings::volume, 12},
        {"[Sound]\nVolume=12x\n", &ZorvLauncherCSettings::volume, 70},
        {"[Sound]\nVolume=99999999999999999999\n", &ZorvLauncherCSettings::volume, 70},
        {"[Sound\nVolume=12\n", &ZorvLauncherCSettings::volume, 70},
        {"Volume=12\n", &ZorvLauncherCSettings::volume, 70},
        {"[Sound]\nVolume=12\nVolume=13\n", &ZorvLauncherCSettings::volume, 13},
        {"[Graphics]\nVSync=false\n", &ZorvLauncherCSettings::vsync, 2},
        {"[Graphics]\nVSync=Adaptive\n", &ZorvLauncherCSettings::vsync, 3},
        {"[Graphics]\nVSync=2\n", &ZorvLauncherCSettings::vsync, 1},
        {"[Graphics]\nDisplayAspect=SquareFrame\n", &ZorvLauncherCSettings::aspect, 2},
        {"[Graphics]\nOutputMethod=sdl-software\n", &ZorvLauncherCSettings::output_method, 1},
        {"[Graphics]\nIgnoreAspectRatio=TRUE\n", &ZorvLauncherCSettings::ignore_aspect, 1},
        {"[Graphics]\nWindowScale=9\n", &ZorvLauncherCSettings::window_scale, 0},
        {"[Rewind]\nDepth=100\n", &ZorvLauncherCSettings::rewind_depth, 0},  // rewind not offered
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        settings = ZorvLauncherCSettings{};
        settings.volume = 70;
        settings.vsync = 1;
        load(c.file);
        EXPECT_EQ(settings.*c.field, c.expected);
    }
}

TEST_F(LauncherSettingsFile, TextValuesKeepCommentsAndNeedTheirGate) {
    load("[Graphics]\nShader=crt.glsl ; curved\n");
    EXPECT_STREQ(settings.shader_path, "");  // shader presets not offered
    game.shader_offered = 1;
    load("[Graphics]\nShader=crt.glsl ; curved\n");
    EXPECT_STREQ(settings.shader_path, "crt.glsl ; curved");
    load("[Controller]\nGuidP2=" + std::string(40, 'g') + "\n");  // does not fit with its terminator
    EXPECT_STREQ(settings.gamepad_guid[1], "");
}

TEST_F(LauncherSettingsFile, OverLongLineIsDroppedWhole) {
    load("[Sound]\nVolume=1" + std::string(3000, '0') + "Volume=9\nVolume=33\n");
    EXPECT_EQ(settings.volume, 33);
}

TEST_F(LauncherSettingsFile, OnlyChangedKeysAreWritten) {
    const std::string before = "# mine\n[Sound]\nVolume = 70\n\n[Graphics]\nShader = old.glsl\n";
    ASSERT_TRUE(write_text(path, before));
    ZorvLauncherCSettings baseline = settings;
    ZorvLauncherCSettings current = settings;
    current.volume = 40;
    std::strcpy(current.shader_path, "new\n.glsl");  // never written: shader not offered, and a line break
    launcher_settings_save(&current, &baseline, &game);
    EXPECT_EQ(read_text(path), "# mine\n[Sound]\nVolume = 40\n\n[Graphics]\nShader = old.glsl\n");
    game.shader_offered = 1;
    launcher_settings_save(&current, &baseline, &game);
    EXPECT_EQ(read_text(path), "# mine\n[Sound]\nVolume = 40\n\n[Graphics]\nShader = old.glsl\n");
}

TEST_F(LauncherSettingsFile, WordKindsAreWrittenAsWords) {
    ZorvLauncherCSettings baseline = settings;
    ZorvLauncherCSettings current = settings;
    current.vsync = 2;
    current.aspect = 2;
    current.output_method = 2;
    current.source[0] = 2;
    current.source[1] = 1;
    current.audio_freq = 1000;  // outside the key's range: not written
    launcher_settings_save(&current, &baseline, &game);
    EXPECT_EQ(read_text(path),
              "[Graphics]\nOutputMethod = OpenGL\nDisplayAspect = 1:1\nVSync = 0\n\n"
              "[Controller]\nSourceP1 = 2\nSourceP2 = 1\n\n"
              "[GamepadMap]\nEnableGamepad1 = true\nEnableGamepad2 = false\n");
    ZorvLauncherCSettings reread{};
    EXPECT_EQ(launcher_settings_load(&reread, &game), 1);
    EXPECT_EQ(reread.vsync, 2);
    EXPECT_EQ(reread.aspect, 2);
    EXPECT_EQ(reread.output_method, 2);
}

TEST(LauncherIniKvWrite, ReplacesInsertsOrAppends) {
    testsupport::ScratchDir dir{"ini_kv"};
    const std::string path = dir.file("k.ini");
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"[A]\nk = 1\n[B]\nk = 2\n", "[A]\nk = 1\n[B]\nk = 9\n"},
        {"[B]\n# K = old\nx = 1\n", "[B]\nk = 9\nx = 1\n"},
        {"[B]\nx = 1\n\n[C]\n", "[B]\nx = 1\nk = 9\n\n[C]\n"},
        {"[A]\nx = 1\n", "[A]\nx = 1\n\n[B]\nk = 9\n"},
        {"", "[B]\nk = 9\n"},
        {"[B]\r\nk=1\r\n", "[B]\nk = 9\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        ASSERT_TRUE(write_text(path, c.before));
        EXPECT_EQ(launcher_ini_kv_write(path.c_str(), "B", "k", "9"), 1);
        EXPECT_EQ(read_text(path), c.after);
    }
    EXPECT_EQ(launcher_ini_kv_write(dir.file("missing/k.ini").c_str(), "B", "k", "9"), 0);
}

TEST(LauncherIniKvWrite, AFileThatCannotBeReadIsLeftAsItIs) {
    testsupport::ScratchDir dir{"ini_kv_unreadable"};
    const std::string path = dir.file("k.ini");
    ASSERT_TRUE(write_text(path, "[A]\nx = 1\n"));
    ASSERT_EQ(chmod(path.c_str(), 0200), 0);
    const auto write = [](const char* p) { return launcher_ini_kv_write(p, "B", "k", "9"); };
    EXPECT_EQ(testsupport::bound_by_permissions(path, write), 0)
        << "2: the child could not drop its privileges";
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(read_text(path), "[A]\nx = 1\n");

    // A folder in place of the file is no file to rewrite either.
    const std::string folder = dir.file("folder.ini");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    EXPECT_EQ(launcher_ini_kv_write(folder.c_str(), "B", "k", "9"), 0);
    struct stat st {};
    EXPECT_TRUE(stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

}  // namespace

}  // namespace settings_file_test
