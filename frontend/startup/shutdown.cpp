// Orderly runtime shutdown, and leaving on a stop request from SIGINT, SIGTERM or SIGUSR1.
#include "frontend/startup/shutdown.h"

#include <cstdio>
#include <cstdlib>

#include "devices/sio/memcard.h"
#include "frontend/audio/host_audio_setup.h"
#include "frontend/startup/crash_trace.h"

void shutdown_runtime(void) {
    // Of the services this shutdown stops in order (replay session, recording badge, local mouse,
    // netplay, overlay tier pin, rewind, memory cards, overlay compiler and capture, audio stream
    // and ring, host controller, debug server) only the memory cards and the audio stream and ring
    // are part of this build.
    memcard_flush_all();
    host_audio_shutdown();
    std::fflush(stdout);
}

void psx_leave_on_stop_request(void) {
    if (psx_stop_requested() == 0) return;
    shutdown_runtime();
    std::exit(0);
}
