// The product's first window under Xvfb, as scripts/run.sh starts it: from a clone whose game
// project (project/) has no generated sources yet, with the demo disc, the launcher shows its
// dashboard with no first-run setup over it. Where the wizard does open (setup forced, or no disc
// known), Esc closes it: over a launcher that can play, the launcher stays, in a clone whose project
// has no generated sources too; where the title forces setup, the window closes as the wizard's Quit
// does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/program_runner.h"
#include "launcher_window_run.h"
#include "support/x_server.h"

namespace first_window_test {

namespace {

using namespace launcher_window_run;

namespace fs = std::filesystem;

struct Case {
    const char* name;
    bool clone;        // started from a clone's root, whose project/ has no generated sources
    bool disc;         // the demo disc on the command line
    bool forced;       // the title's force-setup variable set
    bool wizard;       // the first screenshot shows the wizard
    bool stays_open;   // after Esc the launcher is still there
};

class FirstWindow : public ::testing::TestWithParam<Case> {};

TEST_P(FirstWindow, TheLauncherShowsAndEscClosesTheWizard) {
    const Case c = GetParam();
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    install_open_bios(install);
    const fs::path clone = install / "clone";
    fs::create_directories(clone);
    if (c.clone) {
        write_file(clone / "tools" / "codegen" / "psxzorv_cli.py", "# the clone's code generator\n");
        write_file(clone / "project" / "game.toml", read_file(PSXZORV_DEMO_GAME_TOML));
        write_file(clone / "project" / "CMakeLists.txt", "cmake_minimum_required(VERSION 3.25)\n");
    }
    const fs::path first = install / "first.png";
    const fs::path after = install / "after-esc.png";
    const std::string script = "wait:30;shot:" + first.string() + ";key:escape;wait:10;shot:" + after.string() + ";quit";
    std::vector<std::string> args = {"--data-dir", (install / "data").string()};
    if (c.clone) args.insert(args.end(), {"--game", "project/game.toml"});
    if (c.disc) args.insert(args.end(), {"--disc", std::string(PSXZORV_DEMO_DIR) + "/demo.cue"});
    std::map<std::string, std::string> forced;
    if (c.forced) forced["QUARRELMOOR_THE_FORCE_SETUP"] = "1";
    const RunResult r = run_launcher(x, install, clone, args, script, forced);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    ASSERT_NE(r.err.find("[dbg] shot -> " + first.string()), std::string::npos) << r.err;
    if (c.wizard) {
        EXPECT_GT(title_bar_pixels(first), 2000) << "no first-run setup over the launcher";
    } else {
        EXPECT_EQ(title_bar_pixels(first), 0) << "a window stands over the launcher";
    }
    if (c.stays_open) {
        EXPECT_EQ(title_bar_pixels(after), 0) << "Esc left the wizard open";
    } else {
        EXPECT_FALSE(fs::exists(after)) << "Esc left the window open";
        EXPECT_EQ(r.err.find("tty: "), std::string::npos) << "the game started";
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, FirstWindow,
                         ::testing::Values(Case{"RunShOnAFreshClone", true, true, false, false, true},
                                           Case{"SetupForcedOnTheClone", true, true, true, true, false},
                                           Case{"NoDiscKnown", false, false, false, true, true},
                                           Case{"NoDiscKnownInTheClone", true, false, false, true, true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace first_window_test
