// Replay session without a recorder or player: always idle, so nothing is stopped.
#include "state/replay_session.h"

extern "C" int32_t replay_session_state(void) { return 0; }
extern "C" void replay_session_shutdown(void) {}
extern "C" void replay_overlay_unpin_if_idle(void) {}
