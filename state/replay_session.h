// Replay session: the calls start-up, shutdown and the replay slots make of it.
#pragma once

#include <cstdint>

extern "C" {

// This build has no replay recorder or player: the session is always idle (state 0) and no session
// or overlay pin ever exists, so these find nothing to stop.
int32_t replay_session_state(void);
void replay_session_shutdown(void);
void replay_overlay_unpin_if_idle(void);

}  // extern "C"
