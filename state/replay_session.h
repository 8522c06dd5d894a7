// Replay session: the calls start-up and shutdown make of it.
#pragma once

extern "C" {

// This build has no replay recorder or player: no session, overlay pin or digest thread ever
// exists, so these find nothing to stop.
void replay_session_shutdown(void);
void replay_overlay_unpin_if_idle(void);
void replay_digest_thread_join(void);

}  // extern "C"
