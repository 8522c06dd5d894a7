// The guest-late detector that the frame boundary runs on the emulation thread. Tested here, where
// the program's own machinery is linked: the GPU tests link the machinery's double in its place.
#include <gtest/gtest.h>

#include "gpu/opengl/framegen/fg_machinery.h"

namespace frame_generation_pacer_test {

namespace {

TEST(FgPacer, PaceNoteFindsFramesLaterThanTheSlack) {
    const double period = 1.0 / 30.0, slack = 2.0 / 30.0;
    const struct {
        const char* name;
        double now;
        int late;
        double expected;  // after the note
    } notes[] = {
        {"first frame", 1.0, 0, 1.0 + period},
        {"on time", 1.0 + period, 0, 1.0 + 2 * period},
        {"exactly at expected + slack", 1.0 + 2 * period + slack, 0, 1.0 + 3 * period},
        {"past the slack", 1.0 + 3 * period + slack + 0.001, 1, 1.0 + 4 * period + slack + 0.001},
        {"early by more than a period", 1.0 + 2 * period, 0, 1.0 + 3 * period},
    };
    FgPacer pacer{};
    for (const auto& c : notes) {
        EXPECT_EQ(fg_pace_note(&pacer, c.now, period, slack), c.late) << c.name;
        EXPECT_NEAR(pacer.expected, c.expected, 1e-12) << c.name;
    }
    FgPacer idle{};
    EXPECT_EQ(fg_pace_note(&idle, 5.0, 0.0, 0.0), 0);
    EXPECT_EQ(idle.started, 0u);
}

}  // namespace

}  // namespace frame_generation_pacer_test
