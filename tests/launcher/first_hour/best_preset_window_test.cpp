// The "Best" picture preset of the product's Display tab under Xvfb, then PLAY: the game run has the
// corrected geometry and textures the preset's tooltip promises (geometry correction and
// perspective texturing, which switch precise geometry on), while the PGXP package's own card stays
// as the preset leaves it, off.
#include <gtest/gtest.h>

#include <string>

#include "frontend/program_runner.h"
#include "launcher_window_run.h"
#include "support/x_server.h"

namespace best_preset_window_test {

namespace {

using namespace launcher_window_run;

namespace fs = std::filesystem;

// Screen places in the 1,100 x 880 window.
constexpr const char* kDisplayTab = "click:179,138;wait:2;click:179,138;wait:5;";
constexpr const char* kBest = "click:185,222;wait:2;click:185,222;wait:5;";
constexpr const char* kPlay = "click:970,818;wait:30";

TEST(BestPresetWindow, ThePlayedRunHasCorrectedGeometryAndTextures) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    const fs::path data = install / "data";
    const std::string script = std::string("wait:20;view:settings;wait:5;") + kDisplayTab + kBest +
                               "view:dashboard;wait:5;" + kPlay;
    const RunResult r = play_demo_after(x, install, script);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("tty: demo: hello from the demo disc"), std::string::npos) << "PLAY did not start the game\n"
                                                                                    << r.err;
    EXPECT_NE(r.out.find("psxzorv: geometry correction on, perspective texturing on"), std::string::npos) << r.out;
    const std::string settings = read_file(data / "settings.toml");
    EXPECT_NE(settings.find("geometry_correction = true"), std::string::npos) << settings;
    EXPECT_NE(settings.find("perspective_texturing = true"), std::string::npos) << settings;
}

}  // namespace

}  // namespace best_preset_window_test
