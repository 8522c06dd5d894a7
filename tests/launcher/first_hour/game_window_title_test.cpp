// The game window of the demo, as scripts/run.sh starts it with project/game.toml, is titled with
// the demo's name, as the launcher shows it, under an X server of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "frontend/program_runner.h"
#include "launcher_window_run.h"
#include "support/x_server.h"

// Last: Xlib's macros (None, Bool, Status) would reach into the headers above.
#include <X11/Xlib.h>

namespace game_window_title_test {

namespace {

using namespace launcher_window_run;

// Whether a window below `parent` carries the name `title`.
bool window_named(Display* display, Window parent, const char* title) {
    Window root = 0, parent_of = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, parent, &root, &parent_of, &children, &count) == 0) return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            found = std::strcmp(name, title) == 0;
            XFree(name);
        }
        found = found || window_named(display, children[i], title);
    }
    if (children != nullptr) XFree(children);
    return found;
}

TEST(GameWindowTitle, TheDemoWindowIsTitledDemo) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    install_open_bios(install);
    std::vector<std::string> args = {"--no-launcher"};
    const std::vector<std::string> demo = demo_args(install / "data");
    args.insert(args.end(), demo.begin(), demo.end());
    ProgramRun run(PSXZORV_PROGRAM, install.path(), install.path(), args,
                   {{"DISPLAY", x.display()}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}});
    ASSERT_TRUE(run.wait_for_error("tty: demo: hello from the demo disc")) << "the demo did not start";
    Display* display = XOpenDisplay(x.display().c_str());
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(window_named(display, DefaultRootWindow(display), "Demo")) << "no game window titled Demo";
    EXPECT_FALSE(window_named(display, DefaultRootWindow(display), "Quarrelmoor, The"));
    XCloseDisplay(display);
    run.send(SIGTERM);
    EXPECT_EQ(run.finish().exit_status, 0);
}

}  // namespace

}  // namespace game_window_title_test
