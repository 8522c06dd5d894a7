// Audio-sync settings that mods may set and the front end turns into the resampling ring's target.
#include "frontend/audio/audio_sync.h"

static bool s_enabled = false;
static unsigned s_target_ms = 70;
static bool s_diagnostics = false;

extern "C" void psx_audio_sync_set_enabled(int enabled) {
    s_enabled = enabled != 0;
    if (!s_enabled) {
        s_target_ms = 70;
        s_diagnostics = false;
    }
}

extern "C" int psx_audio_sync_enabled(void) { return s_enabled ? 1 : 0; }

extern "C" int psx_audio_sync_set_target(unsigned ms) {
    if (ms < 20 || ms > 180 || ms % 5 != 0) return 0;
    s_target_ms = ms;
    return 1;
}

extern "C" unsigned psx_audio_sync_target(unsigned fallback_ms) { return s_enabled ? s_target_ms : fallback_ms; }

extern "C" void psx_audio_sync_set_diagnostics(int enabled) { s_diagnostics = enabled != 0; }

extern "C" int psx_audio_sync_diagnostics(void) { return s_enabled && s_diagnostics ? 1 : 0; }
