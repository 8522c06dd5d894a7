// Orderly runtime shutdown, the session teardown of a return to the lobby, and leaving on a stop
// request from SIGINT, SIGTERM or SIGUSR1.
#include "frontend/startup/shutdown.h"

#include <cstdio>
#include <cstdlib>

#include "devices/input/player_devices.h"
#include "devices/sio/memcard.h"
#include "frontend/audio/host_audio_setup.h"
#include "frontend/startup/crash_trace.h"
#include "state/replay_session.h"

void shutdown_runtime(void) {
    // Of the services this shutdown stops in order (replay session, recording badge, local mouse,
    // netplay, overlay tier pin, rewind, memory cards, overlay compiler and capture, audio stream
    // and ring, player devices, debug server) this build has the replay session's least form, the
    // memory cards, the audio stream and ring and the player devices.
    replay_session_shutdown();
    memcard_flush_all();
    host_audio_shutdown();
    close_player();
    std::fflush(stdout);
}

void teardown_game_session_keep_lobby(void) {
    memcard_flush_all();
    host_audio_shutdown();
    close_player();
}

void psx_leave_on_stop_request(void) {
    if (psx_stop_requested() == 0) return;
    shutdown_runtime();
    std::exit(0);
}
