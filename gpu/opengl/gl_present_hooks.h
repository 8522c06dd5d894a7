// What the OpenGL presenter asks of the front end: screenshot requests and their PNG files, the
// overlay images and who owns the present cadence. The front end installs them; absent ones answer
// "nothing".
#pragma once

#include <cstdint>

struct GlPresentHooks {
    // A pending screenshot request: 1 with its path (inside the screenshots folder) in `path`.
    int (*shot_take)(char* path, int size);
    void (*shot_done)(int ok);
    // Writes top-down RGB rows as a PNG when `path` lies inside the screenshots folder; 1 written.
    int (*shot_write)(const char* path, const uint8_t* rgb, int width, int height);
    // 1 while overlays need presents, or while vsync or interpolation paces the presents.
    int (*present_forced)(void);
    // The current BGRA image of an overlay (0 on-screen messages, 1 volume, 2 recording badge):
    // 1 with its pixels and size, 0 when it is not showing.
    int (*overlay_image)(int which, const uint32_t** pixels, int* width, int* height);
    // Told after each present that overlays were shown.
    void (*present_done)(void);
};

void gl_present_set_hooks(const GlPresentHooks* hooks);

// The screenshot burst settings, as PSX_PRESENT_SHOT_BURST (frames, 0..240) and
// PSX_PRESENT_SHOT_GENERATED give them; the presenter reads those once on its first screenshot.
void gl_present_burst_configure(const char* burst, const char* generated);
