// The launcher window of the built program over a data folder whose settings.toml cannot be
// replaced (write-protected, which holds for root too): a change on the settings page is refused,
// and the page says so with the reason above its tabs, where the player is looking.
#include <stb_image.h>

#include <sys/stat.h>

#include <string>

#include "support/x_server.h"
#include "tests/frontend/startup_fixture.h"

namespace launcher_unsaved_settings_test {

namespace {

namespace fs = std::filesystem;

// Pixels of the launcher's warning amber (about 240, 170, 40) in the rows [y0, y1) of an RGB screenshot.
int amber_pixels(const fs::path& png, int y0, int y1) {
    int width = 0, height = 0, channels = 0;
    unsigned char* rgb = stbi_load(png.c_str(), &width, &height, &channels, 3);
    int count = 0;
    for (int y = y0; rgb != nullptr && y < y1 && y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = rgb + (size_t(y) * size_t(width) + size_t(x)) * 3;
            if (p[0] > 200 && p[1] > 120 && p[1] < 200 && p[2] < 90) ++count;
        }
    }
    stbi_image_free(rgb);
    return count;
}

class LauncherUnsavedSettings : public StartupRun {
protected:
    void SetUp() override {
        const auto bios = fs::path(PSXZORV_PROGRAM).parent_path() / "bios/openbios.bin";
        if (!fs::exists(bios)) GTEST_SKIP() << "the program carries no BIOS image";
        fs::create_directories(install / "bios");
        fs::copy_file(bios, install / "bios/openbios.bin");
        if (!master_disc(install / "tree", install / "game.iso")) GTEST_SKIP() << "xorriso is not installed";
    }
};

TEST_F(LauncherUnsavedSettings, ARefusedChangeIsSaidOnTheSettingsPage) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    const fs::path data = install / "data";
    write_file(data / "settings.toml", "");
    ASSERT_EQ(chmod((data / "settings.toml").c_str(), 0444), 0);
    const fs::path before = install / "before.png";
    const fs::path after = install / "after.png";
    // "Skip BIOS" on the General tab of the 1,100 x 880 window, clicked twice (the first click may
    // only move the pointer there).
    const std::string script = "wait:5;view:settings;wait:5;shot:" + before.string() +
                               ";click:255,324;wait:2;click:255,324;wait:3;shot:" + after.string() + ";wait:2";
    const RunResult r = run_host({"--disc", "game.iso", "--data-dir", data.string()},
                                 {{"DISPLAY", x.display()},
                                  {"SDL_VIDEODRIVER", "x11"},
                                  {"SDL_AUDIODRIVER", "dummy"},
                                  {"ZUZ_TEST_HIDDEN", "1"},
                                  {"ZUZ_FORCE_USABLE_BOUNDS", "1280x1024"},
                                  {"ZUZ_SCRIPT", script}});
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("[dbg] shot FAILED"), std::string::npos) << r.err;
    // The line above the tabs: none before the change, the refusal after it.
    EXPECT_EQ(amber_pixels(before, 118, 142), 0);
    EXPECT_GT(amber_pixels(after, 118, 142), 100) << "no refusal above the settings tabs";
    EXPECT_EQ(read_file(data / "settings.toml"), "");
    // Closing the launcher cannot save either, and says why.
    EXPECT_NE(r.err.find("psxzorv: could not save " + (data / "settings.toml").string() +
                         ": destination is write-protected"),
              std::string::npos)
        << r.err;
}

}  // namespace

}  // namespace launcher_unsaved_settings_test
