// The launcher shell: the immediate-mode GUI's frame loop over the platform window.
#pragma once

struct LauncherModel;
struct LauncherPlatform;
struct LauncherTheme;

extern "C" {

// Runs frames until PLAY is due or the window closes: 1 play, 3 play after a rebuild, 2 closed,
// 0 when a background job was still busy at the end.
int launcher_backend_run(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme* theme);
const char* launcher_backend_name(void);

}  // extern "C"
