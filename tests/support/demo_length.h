// How long the demo disc runs, for tests that wait for its end.
#pragma once

#include <chrono>

#include "demo/cube.h"
#include "demo/scene.h"

namespace testsupport {

// Fields the demo shows from its first line to its return: the 2D scene's wait, then the cube's
// pictures of two fields each.
constexpr int kDemoFields = SCENE_VBLANKS + 2 * CUBE_SCENE_FRAMES;
// Fields before the demo's first line: the open BIOS's start and the disc reads, with room to spare.
constexpr int kDemoBootFields = 60;

// A wall-time cap for a whole run of the demo: a second for each field, sixty times the console's
// pace and far beyond what two loaded cores under the sanitizers take, so that only a run that
// hangs reaches it.
constexpr std::chrono::seconds kDemoRunCap{kDemoFields + kDemoBootFields};

}  // namespace testsupport
