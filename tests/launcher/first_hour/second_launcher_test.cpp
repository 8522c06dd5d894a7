// Two copies of the product on one data folder under Xvfb: while the first one's launcher is open,
// the second says "Already running" at once and opens no launcher of its own; once the first has
// closed, the next copy opens its launcher.
#include <gtest/gtest.h>

#include <string>

#include "frontend/program_runner.h"
#include "launcher_window_run.h"
#include "support/x_server.h"

namespace second_launcher_test {

namespace {

using namespace launcher_window_run;

TEST(SecondLauncher, IsRefusedWhileTheFirstLauncherIsOpen) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    install_open_bios(install);
    const std::vector<std::string> args = demo_args(install / "data", /*with_game=*/false);
    // The warning box is not shown in a hidden window, where no one could close it.
    const std::map<std::string, std::string> env = {{"DISPLAY", x.display()},
                                                    {"SDL_VIDEODRIVER", "x11"},
                                                    {"SDL_AUDIODRIVER", "dummy"},
                                                    {"ZUZ_TEST_HIDDEN", "1"},
                                                    {"PSX_HIDDEN_WINDOW", "1"}};
    std::map<std::string, std::string> first_env = env;
    first_env["ZUZ_SCRIPT"] = "wait:20;wait:100000";
    ProgramRun first(PSXZORV_PROGRAM, install.path(), install.path(), args, first_env);
    ASSERT_TRUE(first.wait_for_error("[dbg] script: 2 commands")) << "the first launcher did not open";

    std::map<std::string, std::string> second_env = env;
    second_env["ZUZ_SCRIPT"] = "quit";
    const RunResult second = run_program(PSXZORV_PROGRAM, install.path(), install.path(), args, second_env);
    EXPECT_EQ(second.exit_status, 1);
    EXPECT_NE(second.err.find("Already running: This game is already running from this folder."), std::string::npos)
        << second.err;
    EXPECT_EQ(second.err.find("[dbg] script:"), std::string::npos) << "the second copy opened its launcher";

    first.send(SIGTERM);
    first.finish();
    const RunResult third = run_program(PSXZORV_PROGRAM, install.path(), install.path(), args, second_env);
    EXPECT_EQ(third.exit_status, 0) << third.err;
    EXPECT_NE(third.err.find("[dbg] script: 1 commands"), std::string::npos) << third.err;
}

}  // namespace

}  // namespace second_launcher_test
