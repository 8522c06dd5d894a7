// Presentation state of the run.
#include "frontend/frame_loop/presenting/presentation_state.h"

namespace {
PresentationState s_state;
}

PresentationState& presentation_state() { return s_state; }

void presentation_state_reset() { s_state = PresentationState{}; }
