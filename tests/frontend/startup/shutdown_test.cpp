// The orderly shutdown detaches the debug server from the frame loop and the interrupt check
// before it frees the server, so no service point calls into freed objects.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "frontend/frame_loop/frame_services.h"
#include "frontend/startup/shutdown.h"
#include "runtime/exceptions/exception_hooks.h"
#include "support/scratch_dir.h"
#include "support/x_server.h"
#include "tests/frontend/startup_fixture.h"

namespace shutdown_test {

namespace {

void noop() {}

// Exit status: 0 when every debug server entry is cleared, else the first one left set.
int entries_left_after_shutdown() {
    FrameLoopServices services{};
    services.debug_server_poll = noop;
    services.debug_server_serve = noop;
    services.host_pause_service = noop;
    frame_loop_set_services(&services);
    PsxExceptionHooks hooks{};
    hooks.debug_server_poll = noop;
    hooks.gpu_flush_present = noop;
    psx_exception_set_hooks(&hooks);
    shutdown_runtime();
    if (frame_services()->debug_server_poll != nullptr) return 1;
    if (frame_services()->debug_server_serve != nullptr) return 2;
    if (psx_exception_hooks()->debug_server_poll != nullptr) return 3;
    if (frame_services()->host_pause_service != noop) return 4;  // other services stay
    if (psx_exception_hooks()->gpu_flush_present != noop) return 5;
    return 0;
}

// Run in a copy of this program: the shutdown stops services this process shares with other tests.
TEST(Shutdown, DetachesTheDebugServerBeforeFreeingIt) {
    EXPECT_EXIT(std::_Exit(entries_left_after_shutdown()), testing::ExitedWithCode(0), "");
}

// The processes a run started (`pid`'s children).
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> children;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream list(task.path() / "children");
        for (long child = 0; list >> child;) children.push_back(pid_t(child));
    }
    return children;
}

// A stop signal while a warning box is open ends the product and the process that shows the box.
TEST_F(StartupRun, AStopWhileAWarningBoxIsOpenLeavesNoProcessBehind) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    install_bundled_bios();
    // The box program SDL starts: one that, like a box waiting for its button, does not end on SIGTERM.
    write_file(install / "boxes" / "zenity", "#!/bin/sh\ntrap '' TERM\nexec sleep 60\n");
    std::filesystem::permissions(install / "boxes" / "zenity", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    testsupport::ScopedEnv boxes("PATH", ((install / "boxes").string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str());
    ProgramRun run(PSXZORV_TEST_PRODUCT, install.path(), install.path(), {"--no-launcher", "--disc", "/no/such.cue"},
                   {{"DISPLAY", x.display()}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}});
    ASSERT_TRUE(run.wait_for_error("Disc Image Not Found: "));
    std::vector<pid_t> box;
    for (int i = 0; i < 100 && box.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        box = children_of(run.pid());
    }
    ASSERT_FALSE(box.empty()) << "the box is shown by a process of its own";
    run.send(SIGTERM);
    EXPECT_EQ(run.finish().exit_status, 0) << run.finish().err;
    for (const pid_t child : box) {
        bool gone = false;
        for (int i = 0; i < 100 && !gone; ++i) {
            gone = kill(child, 0) != 0;
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(gone) << "process " << child << " outlived the product";
        if (!gone) kill(child, SIGKILL);
    }
}

}  // namespace

}  // namespace shutdown_test
