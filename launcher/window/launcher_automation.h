// Launcher UI automation: the ZUZ_SCRIPT driver that opens views, injects input and takes
// screenshots, one command per frame.
#pragma once

struct LauncherModel;
struct LauncherPlatform;

extern "C" {

// Resets the driver and reads ZUZ_SCRIPT anew.
void launcher_debug_init(void);
int launcher_debug_active(void);
// Runs at most one command; 1 when the script has ended (then the model's exit request becomes 2).
int launcher_debug_step(LauncherPlatform* platform, LauncherModel* model);
// The same without a model: only window commands run; any other stays next.
int launcher_debug_step_pending(LauncherPlatform* platform);
// Writes the current frame buffer (width x height) as an RGB PNG; 1 on success.
int launcher_capture_png(const char* path, int width, int height);

}  // extern "C"
