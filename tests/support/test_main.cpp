// Test entry: every test binary runs in a scratch working folder of its own, so that whatever a
// test or a death test's child writes into "the working folder" (crash reports) stays out of the
// folder the binary was started from.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/scratch_dir.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // No test or child of one reaches the developer's display: tests that need windows start
    // their own X server.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    testsupport::ScratchDir work("work");
    testsupport::ScopedChdir inside(work.path());
    return RUN_ALL_TESTS();
}
