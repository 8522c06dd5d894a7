// Guest-late detector: the emulation thread notes each guest frame's end against the time it was
// expected.
#include "gpu/opengl/framegen/fg_machinery.h"

int fg_pace_note(FgPacer* pacer, double now_s, double period_s, double slack_s) {
    if (period_s <= 0.0) return 0;
    if (!pacer->started) {
        pacer->started = 1;
        pacer->expected = now_s + period_s;
        return 0;
    }
    if (now_s > pacer->expected + slack_s) {
        pacer->expected = now_s + period_s;
        return 1;
    }
    // Early by more than a period: re-base instead of letting the expectation run ahead.
    pacer->expected = now_s < pacer->expected - period_s ? now_s + period_s : pacer->expected + period_s;
    return 0;
}
