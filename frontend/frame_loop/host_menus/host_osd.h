// On-screen messages and volume: the timed message, status and diagnostics lines, the volume bar
// and the REC badge as ARGB images, drawn by every presenter over the game picture.
#pragma once

#include <cstdint>

#include "platform/sdl/sdl3.h"

extern "C" {

enum {
    HOST_OSD_TEXT_MAX_W = 616,
    HOST_OSD_TEXT_MAX_H = 64,
    HOST_OSD_VOLUME_W = 32,
    HOST_OSD_VOLUME_H = 240,
    HOST_OSD_REC_W = 72,
    HOST_OSD_REC_H = 16,
};

// Shows a message for duration_ms (2,000 ms when <= 0); it replaces the current one. Null or
// empty text is ignored.
void host_osd_push(const char* text, int duration_ms);
void host_osd_set_status(const char* text);
// 0 when both lines are unchanged (nothing happens), else 1.
int host_osd_set_diagnostics(const char* line1, const char* line2);
void host_osd_show_volume(int level, int duration_ms);
int host_volume_get(void);
void host_volume_set(int volume);
// Adds delta to the host volume (0..100), shows the bar for 2,000 ms and returns the new volume.
int host_volume_adjust(int delta);
void host_osd_set_rec(int on);

int host_osd_needs_present(void);
int host_osd_image(const uint32_t** pixels, int* width, int* height);
int host_osd_volume_image(const uint32_t** pixels, int* width, int* height);
int host_osd_rec_image(const uint32_t** pixels, int* width, int* height);
void host_osd_present_done(void);
void host_osd_draw_sdl(SDL_Renderer* renderer);

// The current message text ("" when none); tests read the shown message through it.
const char* host_osd_message_text(void);

// Overlays drawn with the OSD that belong to other features (rewind, save-state menu, host menu);
// an empty entry means the overlay is absent.
struct HostOsdOverlays {
    int (*rewind_needs_present)(void);
    int (*savestate_menu_needs_present)(void);
    int (*rewind_image)(const uint32_t** pixels, int* width, int* height);
    float (*rewind_slide)(void);
    int (*host_menu_image)(const uint32_t** pixels, int* width, int* height);
};
void host_osd_set_overlays(const HostOsdOverlays* overlays);
// The millisecond tick the OSD reads (SDL_GetTicks by default); null restores it. Tests set their
// own clock through it.
void host_osd_set_tick_source(uint32_t (*tick)(void));
// Back to the start state: nothing shown, volume 100, caches stale; cached textures are forgotten
// (their renderer owns them). Tests reset the OSD through it.
void host_osd_reset(void);

}  // extern "C"
