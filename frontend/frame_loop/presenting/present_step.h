// Present step: the picture of this vblank, converted on the CPU and shown through the SDL
// software renderer with letterboxing, the on-screen messages, the vsync watchdog and captures.
#pragma once

#include <cstdint>

#include "platform/sdl/sdl3.h"

struct GpuDisplayInfo;

extern "C" {

void frame_present_step(int input_word);
void psx_sdl_render_copy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* source, const SDL_Rect* target);
// Draws the on-screen messages and takes a pending capture (the player's screenshot before the
// messages, other captures after them), publishes the output size and presents.
void software_present_with_telemetry(SDL_Renderer* renderer);
void depth24_cutover_tick(int depth24);
void depth24_stage_scanout(const GpuDisplayInfo* info, uint32_t* buffer, uint32_t stride);
// Crops a converted picture to the local player's half of a split screen: 1 when it cropped.
int crop_present_to_netplay_local_viewport(uint32_t* pixels, uint32_t* width, int rows);

// The window system says the window's contents were lost: the next picture is presented even
// when the window showed it before.
void present_window_exposed(void);
// A savestate load: after-load set, blank-presented cleared, the 24-bit cutover restarted.
void present_set_after_load(void);
// A snapshot load of the self-check: a re-present and the cut-over countdown cleared; with `movie`
// also the blank-presented flag and the cut-over latch, and the movie mark set to `movie_active`.
void present_set_after_snapshot_load(int movie, int movie_active);
// The last software picture's rectangles (valid 0 until a picture was shown).
int present_last_rects(SDL_Rect* source, SDL_Rect* target);
// Crop of the 24-bit staging (the video.fmv_crop_to_picture setting).
void present_set_fmv_crop(int on);
// Back to the start state; tests reset the present step through it.
void present_step_reset(void);
// After a host pause: blank-presented cleared, no last picture to show again, the 24-bit cutover
// restarted.
void present_session_clear(void);

}  // extern "C"
