// Replay session: the calls start-up and shutdown make of it.
#pragma once

extern "C" {

// This build has no replay recorder or player: no session or overlay pin ever exists, so these
// find nothing to stop.
void replay_session_shutdown(void);
void replay_overlay_unpin_if_idle(void);

}  // extern "C"
