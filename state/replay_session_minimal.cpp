// Replay session without a recorder or player: nothing runs, so nothing is stopped.
#include "state/replay_session.h"

extern "C" void replay_session_shutdown(void) {}
extern "C" void replay_overlay_unpin_if_idle(void) {}
