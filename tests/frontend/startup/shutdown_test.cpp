// The orderly shutdown detaches the debug server from the frame loop and the interrupt check
// before it frees the server, so no service point calls into freed objects.
#include <gtest/gtest.h>

#include <cstdlib>

#include "frontend/frame_loop/frame_services.h"
#include "frontend/startup/shutdown.h"
#include "runtime/exceptions/exception_hooks.h"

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

}  // namespace

}  // namespace shutdown_test
