// The game window and the SDL software presenter's renderer, texture and pixel buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sdl/sdl3.h"

extern "C" {

// Adopts the game window (null forgets it).
void frame_window_set(SDL_Window* window);
SDL_Window* frame_window_get(void);
// Destroys the texture, renderer and window and clears the pixel buffer.
void frame_window_destroy(void);
// Resizes the game window to width x height (each 64..16,384), holding the OpenGL context back from
// the render thread meanwhile; 0 when refused (a size out of range or no window), else 1.
int psx_debug_window_size(int width, int height);

// Creates the SDL renderer (vsync when flags bit 1 is set), or null.
SDL_Renderer* psx_sdl_create_renderer(SDL_Window* window, uint32_t flags, int unused);
// Renderer, logical presentation, streaming texture and pixel buffer of the software present, at
// the render scale (1 under netplay's software authority or dual raster) and the display aspect:
// 0 when all exist, -1 when one cannot be made.
int ensure_sw_sdl_present(void);
SDL_Renderer* frame_sdl_renderer(void);
// Adopts a renderer made for the game window at start (the present owns it from then on).
void frame_set_sdl_renderer(SDL_Renderer* renderer);
SDL_Texture* frame_sdl_texture(void);
// Changes whenever the streaming texture is made anew or dropped: its contents are then unknown.
uint32_t frame_sdl_texture_generation(void);
// 1 when the present pixel buffer holds at least count pixels (grown, contents kept).
int ensure_sdl_pixel_buf_capacity(size_t count);
uint32_t* frame_pixel_buffer(void);
// 0 when the texture is at least width x height (re-created larger when needed), -1 on failure.
int ensure_sdl_present_texture(int width, int height);

// Software present scale s and the logical width of the canvas (s x 480 high).
void frame_set_sw_present_scale(int scale);
int frame_sw_present_scale(void);
void frame_set_logical_width(int width);
int frame_logical_width(void);
// Texture filter setting (linear when on).
void frame_set_texture_filter(int on);
int frame_texture_filter(void);
// The software present watchdog's veto (set for the rest of the run once it switched vsync off; 0
// only when a run starts afresh).
void frame_set_watchdog_vsync_off(int off);
int frame_watchdog_vsync_off(void);

}  // extern "C"
