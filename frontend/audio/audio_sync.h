// Audio-sync settings that mods may set and the front end turns into the resampling ring's target.
#pragma once

extern "C" {

// Off also restores the 70 ms target and turns diagnostics off.
void psx_audio_sync_set_enabled(int enabled);
int psx_audio_sync_enabled(void);
// Accepts 20..180 ms in steps of 5 (returns 1); anything else returns 0 and keeps the target.
int psx_audio_sync_set_target(unsigned ms);
// The target while audio sync is enabled, else `fallback_ms`.
unsigned psx_audio_sync_target(unsigned fallback_ms);
void psx_audio_sync_set_diagnostics(int enabled);
// 1 only while audio sync is enabled and diagnostics are on.
int psx_audio_sync_diagnostics(void);

}  // extern "C"
