// Bloom chosen on the product's Mods page under Xvfb, then PLAY: the post-processing package's
// state keeps the feature on with bloom "on", the state from which the game's cube glows (the
// window test of the enhancements shows that picture).
#include <gtest/gtest.h>

#include <string>

#include "frontend/program_runner.h"
#include "launcher_window_run.h"
#include "support/x_server.h"

namespace bloom_mods_page_window_test {

namespace {

using namespace launcher_window_run;

namespace fs = std::filesystem;

// Screen places in the 1,100 x 880 window: the Post-processing feature's name and its switch, the
// Bloom choice and its "On", PLAY.
constexpr const char* kFeature = "click:170,458;wait:3;click:65,450;wait:3;";
constexpr const char* kBloomOn = "click:768,458;wait:3;click:680,535;wait:3;";
constexpr const char* kPlay = "click:970,818;wait:30";

TEST(BloomModsPageWindow, BloomOnThePackageIsKeptForTheGame) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    const fs::path data = install / "data";
    const std::string script = std::string("wait:5;view:mods;wait:5;") + kFeature + kBloomOn + kPlay;
    const RunResult r = play_demo_after(x, install, script);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("tty: demo: hello from the demo disc"), std::string::npos) << "PLAY did not start the game\n"
                                                                                    << r.err;
    const std::string state = read_file(data / "mods" / "state.toml");
    EXPECT_NE(state.find("package_id = \"psx.enhancement.post-processing\"\nid = \"post-processing\"\nenabled = true\n"),
              std::string::npos)
        << state;
    EXPECT_NE(state.find("bloom = \"on\""), std::string::npos) << state;
}

}  // namespace

}  // namespace bloom_mods_page_window_test
