// The built product in a window under its own Xvfb, driven as a player's keyboard drives it: a tap
// of the Cross key while the demo's cube turns, pressed and released between two of the demo's pad
// reads (it reads the pad every second field), keeps the cube turning past the end it would reach
// by itself, and a tap of Start (Return) then ends the demo.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "frontend/program_runner.h"
#include "support/child_process.h"
#include "support/demo_length.h"
#include "support/x_server.h"

namespace product_pad_tap_test {

namespace {

// Runs xdotool against `display`; its exit status, -1 when it could not be started.
int xdotool(const std::string& display, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"env", "DISPLAY=" + display, "xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::run_child(argv).status;
}

// The frame count of the next frame report line the run prints, waiting for it; -1 once the run
// ended without one.
long next_reported_frames(ProgramRun& run) {
    const size_t from = run.output_read().size();
    if (!run.wait_for_output_from(from, "psxzorv: frames=")) return -1;
    const std::string& out = run.output_read();
    return std::strtol(out.c_str() + out.find("psxzorv: frames=", from) + 16, nullptr, 10);
}

TEST(ProductPadTap, ATapWhileTheCubeTurnsKeepsItTurningAndStartEndsIt) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    if (xdotool(x.display(), {"version"}) != 0) GTEST_SKIP() << "xdotool is not installed";
    TempFolder install;
    write_file(install / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
    const std::vector<std::string> args = {"--disc", std::string(PSXZORV_DEMO_DIR) + "/demo.iso", "--no-launcher",
                                           "--renderer", "software"};
    const std::map<std::string, std::string> environment = {{"DISPLAY", x.display()},
                                                            {"SDL_VIDEODRIVER", "x11"},
                                                            {"SDL_AUDIODRIVER", "dummy"},
                                                            {"PSX_FRAME_REPORT_MS", "100"}};
    ProgramRun run(PSXZORV_PROGRAM, install.path(), install.path(), args, environment);
    ASSERT_TRUE(run.wait_for_error("tty: demo: vram crc=", testsupport::kDemoRunCap)) << run.output_read();
    const long at_tap = next_reported_frames(run);
    ASSERT_GE(at_tap, 0) << "the demo ended before the cube turned";
    // Press and release with no pause between them: both reach the program within one field.
    ASSERT_EQ(xdotool(x.display(), {"key", "--delay", "0", "x"}), 0);
    // By itself the cube ends after its pictures; the tap keeps it turning for twice as long.
    long frames = at_tap;
    while (frames >= 0 && frames < at_tap + 4 * CUBE_SCENE_FRAMES) frames = next_reported_frames(run);
    ASSERT_GE(frames, at_tap + 4 * CUBE_SCENE_FRAMES) << "the tap was lost: the cube ended by itself";
    ASSERT_EQ(xdotool(x.display(), {"key", "--delay", "0", "Return"}), 0);
    EXPECT_TRUE(run.wait_for_error("tty: openbios: program returned 00000000\n")) << "the Start tap was lost";
    const RunResult& r = run.finish();
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
}

}  // namespace

}  // namespace product_pad_tap_test
