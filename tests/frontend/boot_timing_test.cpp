// Boot-timing marks of the start-up sequence: the switch that enables them, the line format and
// the order of the marks a run takes.
#include <regex>
#include <sstream>

#include "startup_fixture.h"

namespace boot_timing_test {

namespace {

// The labels of the "[boot-timing]" lines of standard error, in order; a line of another shape
// fails the test.
std::vector<std::string> boot_marks(const std::string& err) {
    static const std::regex line(R"(\[boot-timing\] \+[ 0-9]{4}[0-9]\.[0-9] ms  total [ 0-9]{4}[0-9]\.[0-9] ms  (.*))");
    std::vector<std::string> marks;
    std::istringstream in(err);
    for (std::string text; std::getline(in, text);) {
        if (text.rfind("[boot-timing]", 0) != 0) continue;
        std::smatch m;
        EXPECT_TRUE(std::regex_match(text, m, line)) << text;
        if (!m.empty()) marks.push_back(m[1]);
    }
    return marks;
}

const std::vector<std::string> kHeadlessMarks = {"host:main_enter", "host:crash_handlers", "host:game_config_done",
                                                 "host:pre_overlay_worker"};

TEST_F(StartupRun, EnabledRunMarksItsStagesInOrder) {
    // No BIOS: the run is refused after the launcher, which takes its marks (the launcher entry marks
    // its start and the window's opening, which the dummy video driver refuses, so the start goes on).
    const RunResult r = run_host({}, {{"PSX_LAUNCHER_BOOT_TIMING", "1"}, {"SDL_VIDEODRIVER", "dummy"}});
    EXPECT_EQ(r.exit_status, 1) << r.err;
    std::vector<std::string> expected = kHeadlessMarks;
    for (const char* mark : {"host:before_sdl_init", "host:after_sdl_init", "host:setup_checks_done",
                             "host:before_run_window", "vui:run_window:enter", "vui:platform_open:begin",
                             "host:after_run_window"}) {
        expected.push_back(mark);
    }
    EXPECT_EQ(boot_marks(r.err), expected) << r.err;
    EXPECT_NE(r.err.find("psxzorv: main() entered\n"), std::string::npos);
    EXPECT_LT(r.err.find("psxzorv: main() entered\n"), r.err.find("[boot-timing]")) << "marks follow the start lines";
    EXPECT_NE(r.err.find("[boot-timing] +    0.0 ms  total     0.0 ms  host:main_enter\n"), std::string::npos)
        << "the first mark starts the clock";
}

// When SDL cannot start for the launcher, the start goes on without it and without a message.
TEST_F(StartupRun, LauncherSkippedWhenSdlCannotStart) {
    const RunResult r = run_host({}, {{"PSX_LAUNCHER_BOOT_TIMING", "1"}, {"SDL_VIDEODRIVER", "no-such-driver"}});
    EXPECT_EQ(r.exit_status, 1) << r.err;
    std::vector<std::string> expected = kHeadlessMarks;
    expected.push_back("host:before_sdl_init");
    EXPECT_EQ(boot_marks(r.err), expected) << r.err;
}

TEST_F(StartupRun, RunsWithoutTheLauncherTakeNoLauncherMark) {
    EXPECT_EQ(boot_marks(run_host({"--headless"}, {{"PSX_LAUNCHER_BOOT_TIMING", "1"}}).err), kHeadlessMarks);
    EXPECT_EQ(boot_marks(run_host({}, {{"PSX_LAUNCHER_BOOT_TIMING", "1"}, {"PSX_NO_LAUNCHER", ""}}).err),
              kHeadlessMarks);
}

// PSX_HIDDEN_WINDOW alone hides the window but keeps the launcher step; --hidden-window skips it.
TEST_F(StartupRun, HiddenWindowVariableAloneKeepsTheLauncherStep) {
    const std::map<std::string, std::string> env = {
        {"PSX_LAUNCHER_BOOT_TIMING", "1"}, {"SDL_VIDEODRIVER", "dummy"}, {"PSX_HIDDEN_WINDOW", "1"}};
    std::vector<std::string> expected = kHeadlessMarks;
    for (const char* mark : {"host:before_sdl_init", "host:after_sdl_init", "host:setup_checks_done",
                             "host:before_run_window", "vui:run_window:enter", "vui:platform_open:begin",
                             "host:after_run_window"}) {
        expected.push_back(mark);
    }
    const RunResult variable = run_host({}, env);
    EXPECT_EQ(boot_marks(variable.err), expected) << variable.err;
    const RunResult option = run_host({"--hidden-window"}, env);
    EXPECT_EQ(boot_marks(option.err), kHeadlessMarks) << option.err;
}

TEST_F(StartupRun, BootTimingSwitches) {
    struct Case {
        std::map<std::string, std::string> env;
        bool on;
    };
    const Case cases[] = {
        {{}, false},
        {{{"ZUZ_BOOT_TIMING", "0"}}, false},
        {{{"ZUZ_BOOT_TIMING", "00"}}, false},
        {{{"ZUZ_BOOT_TIMING", "yes"}}, true},
        {{{"PSX_LAUNCHER_BOOT_TIMING", ""}, {"ZUZ_BOOT_TIMING", "1"}}, true},
        {{{"PSX_LAUNCHER_BOOT_TIMING", "0"}, {"ZUZ_BOOT_TIMING", "1"}}, false},
        {{{"PSX_LAUNCHER_BOOT_TIMING", "2"}, {"ZUZ_BOOT_TIMING", "0"}}, true},
    };
    for (const Case& c : cases) {
        const RunResult r = run_host({"--headless"}, c.env);
        std::string env_text;
        for (const auto& [name, value] : c.env) env_text += name + "=" + value + " ";
        EXPECT_EQ(boot_marks(r.err).empty(), !c.on) << env_text << r.err;
    }
}

}  // namespace

}  // namespace boot_timing_test
